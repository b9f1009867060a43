#pragma once

// The private camera object behind each QorZELTCamera: the stations of the opened device, the
// composite image ring all stations write into, the frame hand-over, the user callback slots,
// the LED channel selection and the helper objects of the corrections, flat field, photometric
// stereo and sensor stitch.
//
// Threads. The application thread opens, starts, stops and closes; the station list and the
// image ring change only while acquisition is stopped. Closing detaches them under frameMutex,
// after the acquisitions inside acquireImage have been released and have left, so acquiring,
// the error report and the device information may run on other threads meanwhile. The
// frame-grabber threads and the acquiring thread meet under frameMutex / frameReady; the
// frame-count lists are guarded by frameCountMutex; the pixel correction's confirmation by
// pixelStepMutex.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/fpga_roi_multi_ports.h"
#include "driver/qor_zelt_hw_driver.h"
#include "driver/qor_zelt_mix_trigger.h"
#include "interface/qor_zelt_frame_count_list.h"
#include "interface/qor_zelt_led_selection.h"
#include "processing/flat_field_correction.h"
#include "processing/qor_zelt_correct.h"
#include "processing/qor_zelt_photometricstereo.h"
#include "processing/sensor_stitch.h"
#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt/qorzelt_image.h"

struct CallbackThreadContext;

namespace qorzelt {

// The image-flip register of every station and the register told the image width modulo 8.
inline constexpr std::uint32_t kFlipRegister = 0x01090010;
inline constexpr std::uint32_t kFlipWidthRegister = 0x01090014;

// Image buffers per station until device parameter 0x80004 sets another count.
inline constexpr std::int32_t kDefaultRingSize = 10;
// Callback slots, indexed by callback kind (kinds 0 to 4 are used).
inline constexpr std::size_t kCallbackSlotCount = 10;

// What the flip width register is given: the image width modulo 8 with the sign of the width.
constexpr std::uint32_t flipWidthRemainder(std::int32_t imageWidth) noexcept {
    return static_cast<std::uint32_t>(imageWidth % 8);
}

}  // namespace qorzelt

// One image-callback registration. The private camera object reads and writes its slots only
// under callbackSlotMutex and copies a slot out before calling it, so a reader always sees the
// function and user pointer of one registration.
struct CallbackSlot {
    bool registered = false;
    QorZELTImageCallback callback = nullptr;
    void* user = nullptr;
};

// One per-station window of the ROI: first and last column (inclusive) in the station's own
// columns; {0, 0} marks a station outside the ROI.
struct RoiWindow {
    std::int32_t start = 0;
    std::int32_t end = 0;
};

// The ROI of the composite image: columns start to end (inclusive) while enabled.
struct RoiSettings {
    bool enable = false;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::vector<RoiWindow> windows;  // one per station
    bool supported = false;          // every station has the multi-port ROI registers
};

// The output ring of the segmented-device stitching.
struct StitchRing {
    std::int32_t extraLines = 222;
    std::int64_t bufferBytes = 0;
    std::int32_t bufferCount = 5;
    std::int32_t index = 0;
    std::unique_ptr<std::uint8_t[]> block;
    std::vector<std::uint8_t*> buffers;
};

class QorZELTCamera_p {
public:
    // Allocates the image block of `bytes` bytes; throws std::bad_alloc when it cannot. A test
    // replaces it to make the allocation fail without asking the system for the memory.
    using ImageBlockAllocator = std::unique_ptr<std::uint8_t[]> (*)(std::size_t bytes);

    explicit QorZELTCamera_p(QorZELTCamera* owner);
    // Destroys the stations (idle ones: their handles are closed by closing first), then the
    // helpers. The image block goes only once no station's ring points into it.
    ~QorZELTCamera_p();
    QorZELTCamera_p(const QorZELTCamera_p&) = delete;
    QorZELTCamera_p& operator=(const QorZELTCamera_p&) = delete;

    // Allocates the composite image ring for the stations, filled with byte 1, and points slot j
    // of every station's ring at composite buffer j. Every station's frame fits its share S =
    // b x the largest row pitch x the largest height (b = 2 when a station has pixel format 1,
    // else 1); buffer j starts at j x stations x S. 0; 26 without a station (nothing changes);
    // 10 for a ring size below 1 (nothing changes); 38 when the memory cannot be had or the size
    // does not fit 64 bits (message on standard error; every ring list empty, no block).
    QOR_Result InitializeMemory();
    // Images interleaved line by line in one frame for the first station's LED trigger mode: 2
    // for mode 3, 3 for mode 7, else 1 (also without a station). No allocation, no log.
    std::int32_t getMultiTrigCount() const noexcept;
    // Finds the flip state and whether the flip register accepts writes, and gives every station
    // the state and its image width modulo 8. Failed writes are ignored; without a station it
    // does nothing.
    void initFlip();
    // The fusion geometry after a change of ROI, height or LED mode: with fusion on, the fusion
    // parameters take `width` as their width and composed width and the first station's height
    // divided by the interleave count as lines per image (under the fusion mutex), then the
    // fusion re-reads them. Nothing with fusion off or without a fusion object or station.
    void refreshFusionGeometry(std::int32_t width) noexcept;
    // The same with a second (composed) width of its own: a segmented start without ROI gives
    // the fusion IMAGE_WIDTH_ALL and the segment layout's width.
    void refreshFusionGeometry(std::int32_t width, std::int32_t composedWidth) noexcept;
    // The width the fusion works on: the ROI's columns while the ROI is on, else the first
    // station's IMAGE_WIDTH_ALL. 0 without a station.
    std::int32_t fusionGeometryWidth() const noexcept;

    // Segmented device types only (qor_zelt_ctrl_private_segments.cpp); every other type does
    // nothing. Gives every station the segment layout of the device.
    void distributeSegmentLayout();
    // Gives station `station` (0-based), or every station for -1, its segment line delays; an
    // index outside the stations changes nothing. While the invert word is set every station is
    // given its delays, since they all count from the common maximum.
    void distributeSegmentValues(std::int32_t station);
    // A segmented start before the composite ring: every station's all-stations width from the
    // current DPI, the stitch ring, and the fusion geometry (fusion turned off when the frame
    // does not split into its light images). 0, or the stitch ring's 38.
    QOR_Result prepareSegmentedStart();
    // Allocates the ring of stitched images (5 buffers of (222 + height) x (pixel format + 1) x
    // row pitch x stations bytes of the first station's geometry, filled with 1), replacing the
    // last one. 0; 38 when the memory cannot be had (message on standard error, no ring). The
    // caller holds frameMutex.
    QOR_Result InitializeMemory_1800_dpi();
    // Stitches the delivered mono image in `buffer` through the sensor-stitch library into the
    // next stitch buffer: each interleaved plane with the parameter set of the first station's
    // DPI. The composite stays as delivered while the stitch switch is off, without a usable
    // set or ring, and when the library reports a geometry outside its buffer (logged). Called
    // under frameMutex.
    void stitchMono1800(QorZELT_Buffer* buffer);

    // Pause and resume of the line triggers while the frame grabbers keep running, around a
    // change of correction registers (qor_zelt_ctrl_private_stream.cpp). The caller checks that
    // the camera is open; without a station both give 26 and do nothing.
    // Stops acquisition 2 from the last station to the first, waits 70 line periods of the
    // first station's cached acquisition-1 period (at least 1 ms, on the clock facility) unless
    // its 0x1020050 reads other than 1, then stops acquisition 1 the same way. Goes on past a
    // failing station; 0, or the code of the last failure. Frame counters and stop flags stay.
    QOR_Result pauseStream();
    // Starts acquisition 1 on every station in list order, then acquisition 2. At the first
    // failure that station's line output (GigE) and grab are stopped and its code returned.
    QOR_Result continueStream();

    // ---- Fields ---------------------------------------------------------------------------

    // The camera that owns this object (handed to user callbacks).
    QorZELTCamera* owner;
    // Frame counts at which a frame grabber reported lost lines, a lost frame or a time-out;
    // guarded by frameCountMutex. Emptied (and their room reserved) at every start.
    qorzelt::FrameCountList lostFrameCounts;
    qorzelt::FrameCountList timeoutFrameCounts;
    // Registered callback kinds.
    std::int32_t callbackCount = 0;
    // Image buffers per station; device parameter 0x80004 changes it, from the next start on.
    std::int32_t ringSize = qorzelt::kDefaultRingSize;
    // Non-zero: frames with lost lines are saved as image files (read by the frame callbacks).
    std::atomic<std::int32_t> saveLostImages{0};
    // One Operator per station of the opened device, in station-list order; empty: not open.
    std::vector<std::unique_ptr<Operator>> stations;
    // The composite image ring; none until acquisition is first started.
    std::unique_ptr<std::uint8_t[]> imageBlock;
    // What the last InitializeMemory allocated: slots per station ring (the frame path indexes
    // by this, not by ringSize, which may change meanwhile), bytes of the block and each
    // station's share of one composite buffer. 0 while there is no block.
    std::int32_t ringSlots = 0;
    std::int64_t imageBlockBytes = 0;
    std::int64_t stationBytes = 0;
    // Stations of the opened device: set at the start of opening, 0 after closing.
    std::int32_t stationCount = 0;
    // Guards the ready flags, ring indices and stop flags of all stations during the hand-over.
    std::mutex frameMutex;
    // Broadcast when a station finished a frame and by stopping; waited on by the acquisition.
    std::condition_variable frameReady;
    std::array<CallbackSlot, qorzelt::kCallbackSlotCount> callbacks{};
    std::mutex frameCountMutex;
    // Image acquisitions since the last start.
    std::uint64_t acquireCount = 0;
    RoiSettings roi;
    // 1 when the flip register read 1 at opening; 1 when it accepts writes.
    std::int32_t flipEnabled = 0;
    std::int32_t flipWritable = 0;
    // 1 mono, 2 colour (set at opening from the device type).
    std::int32_t colourMode = 0;
    // Created at opening, destroyed at closing.
    std::unique_ptr<qor_zelt_photometricstereo> fusion;
    std::int32_t fusionEnabled = 0;
    std::unique_ptr<BrightCorrect> brightCorrect;
    std::unique_ptr<DarkCorrect> darkCorrect;
    std::unique_ptr<PixelCorrect> pixelCorrect;
    // The device type corrects in software (set at opening).
    bool softwareCorrect = false;
    LedSelection ledSelection;
    std::shared_ptr<FlatfieldCorrectBase> flatfield;
    // The pixel correction's wait for the application's confirmation between its steps.
    std::mutex pixelStepMutex;
    std::condition_variable pixelStepChanged;  // broadcast when pixelStep becomes 0
    std::int32_t pixelStep = 0;                // guarded by pixelStepMutex; 0 none
    // Set by a device parameter on the application's thread, read by a running pixel request.
    std::atomic<bool> pixelStepWait{false};
    // Guarded by pixelStepMutex: pixel requests running, and Close's release of one that waits.
    std::int32_t pixelStepRequests = 0;
    bool pixelStepCancel = false;
    bool flatfieldColourFit = false;
    // Station index the per-station device parameters address.
    std::int32_t currentStation = 0;
    std::shared_ptr<qor_zelt_Sensor_Stitch> sensorStitch;
    // The blend trigger of the last station and the multi-port ROI operations, both pointing
    // back at this object.
    std::shared_ptr<qor_zelt_mix_trigger> mixTrigger;
    std::shared_ptr<fpga_roi_multi_ports> roiPorts;
    StitchRing stitchRing;
    // Set once the segment handler has cut a copy at its bounds during this start (logged once);
    // cleared by Start.
    std::atomic<bool> segmentCutLogged{false};

    // The allocation InitializeMemory uses.
    ImageBlockAllocator allocateImageBlock;

    // ---- Acquisition state (qor_zelt_ctrl_acquire*.cpp) ------------------------------------

    // Set from the first grabber start of a Start until Stop: a second Start is refused with 11
    // meanwhile, and Close and destruction stop first. Atomic because a Stop may also come from
    // the callback thread or the camera library's event thread (a user callback calling it).
    std::atomic<bool> acquisitionStarted{false};
    // Guarded by frameMutex. From Stop (and a new ring) until the grabbers of the next Start
    // run, acquisitions take only slots already complete and otherwise return 1 at once.
    bool acquisitionStopped = false;
    // Raised by every Stop: an acquisition that was waiting when it changed returns 1.
    std::uint64_t stopGeneration = 0;
    // FrameNumber of the latest delivered frame since the start (0: none). Acquisitions take the
    // oldest complete slot of a later frame, so numbers only rise and a gap counts the frames
    // overwritten before anybody took them.
    std::uint64_t deliveredFrame = 0;
    // Set while Close (or destruction) releases the acquisitions inside acquireImage and waits
    // for them to leave before the stations go: they return 26.
    bool closing = false;
    // Application and callback-thread acquisitions inside acquireImage; acquisitionsDrained is
    // broadcast when it falls to 0.
    std::int32_t activeAcquisitions = 0;
    std::condition_variable acquisitionsDrained;

    // The bodies of the camera class's QorZELT_Cmd_Start, QorZELT_Cmd_Stop, QorZELT_AcquireImage
    // and QorZELT_AcquireError (which only add the exception boundary); closing and destruction
    // call stopAcquisition too.
    //
    // Start: refuses with 11 while started; resets the per-start state (acquisition count,
    // frame-count lists), allocates the ring, prepares every station's frame members, clears
    // its image counters and registers its grabber handlers, starts every grabber, then
    // acquisition 1 and 2 on every station, then the callback thread. The first failure returns
    // its code (stations handled before it stay as they are; call Stop).
    QOR_Result startAcquisition();
    // Stops the callback thread's acquisitions, acquisition 2 then 1 on every station (last to
    // first, with the settling wait between), then every station's line output and grabber;
    // wakes every waiting acquisition and joins the callback thread. Goes on past failures and
    // returns the last code (0 when none, 26 without stations).
    QOR_Result stopAcquisition();
    // Waits, without a time-out, until every station has finished the slot at its read index or
    // a stop, a close or a removal wakes it; then delivers the composite frame (seams blended,
    // plane pointers, record fields) and frees the slot. A slot whose stations recorded
    // different frame counts waits at most about two frame periods for them to agree. From Stop
    // until the next Start a complete slot is still delivered, else 1 at once. 0; 1 stopped
    // (also: waiting when a stop came) or out of step; 7 no ring yet; 10 null buffer; 26 not
    // open, closing or a station closed; 58 the fusion run failed (image fields filled, fusion
    // fields cleared).
    QOR_Result acquireImage(QorZELT_Buffer* buffer);
    // Releases every acquisition inside acquireImage (they return 26) and waits until none is
    // left, then detaches the station list (count 0) and releases the image ring, all under
    // frameMutex; the stations are returned for the caller to close outside the lock.
    std::vector<std::unique_ptr<Operator>> detachStations();
    // The stations' lost-line and time-out counts: total is their sum and text names the
    // stations and kinds, e.g. "1:FrameLost:;2:TimeOut:FrameLost:". 0; 26 no station or a
    // station not open (total then holds the sum so far, text untouched); 46 when size cannot
    // hold the text and its zero byte (nothing written); 10 for a null text that would be
    // written. Allocates nothing.
    QOR_Result acquireError(std::uint32_t& total, char* text, std::uint64_t size);
    // Stations the acquisition works on: the station list, at most stationCount of them.
    std::size_t stationsInUse() const noexcept;

    // ---- User callbacks and the callback thread (qor_zelt_ctrl_callback*.cpp) --------------

    // Starts the callback thread on a context; throws what std::thread throws. A test replaces
    // it to make the thread creation fail.
    using CallbackThreadLauncher = std::thread (*)(CallbackThreadContext* context);
    static std::thread launchCallbackWorker(CallbackThreadContext* context);

    // Whether an image callback of `kind` is registered with a function (any thread).
    bool isCallbackRegistered(std::uint32_t kind) const noexcept;
    // The slot of `kind` as one registration (any thread); an unregistered slot for kinds
    // outside the slots.
    CallbackSlot callbackSlot(std::uint32_t kind) const noexcept;
    // Replaces the slot of `kind` (below kCallbackSlotCount) whole.
    void setCallbackSlot(std::uint32_t kind, const CallbackSlot& slot) noexcept;
    // Counts the registered kinds; with none, nothing more. Otherwise joins the thread of an
    // earlier start (never the calling thread), makes a new context and starts the thread on
    // it. 0, or 1 when the thread could not be started (logged; the stations stay started).
    QOR_Result startCallbackThread() noexcept;
    // Sets the stop flag of the latest context, under frameMutex, so that the callback thread
    // ends after its current round; its acquisition returns 1 from then on. The caller
    // broadcasts frameReady afterwards. Nothing without a context.
    void requestCallbackThreadStop() noexcept;
    // Joins the callback thread unless it is the calling thread (which then ends by itself
    // once its callback returns) or none runs. No lock may be held by the caller.
    void joinCallbackThread() noexcept;
    // True on the callback thread once its context's stop flag is set; read under frameMutex
    // by the acquisition's wait.
    bool callbackThreadStopping() const noexcept;

    // The context of the latest start (it outlives its thread; replaced under frameMutex,
    // which requestCallbackThreadStop holds to reach it), and the thread.
    std::unique_ptr<CallbackThreadContext> callbackThread;
    std::thread callbackWorker;
    // A thread that started the next run from inside its own callback cannot join itself: it
    // and its context wait here until the next join from another thread.
    std::unique_ptr<CallbackThreadContext> retiredCallbackThread;
    std::thread retiredCallbackWorker;
    // Guards the callback slots (a leaf: held only to copy a slot in or out).
    mutable std::mutex callbackSlotMutex;
    // Guards callbackWorker and the retired thread and context while a joiner takes them
    // (never held across the join).
    std::mutex callbackWorkerMutex;
    // The thread creation Start uses.
    CallbackThreadLauncher launchCallbackThread = &QorZELTCamera_p::launchCallbackWorker;

private:
    // Empties every station's ring list, then releases the block.
    void releaseImageBlock() noexcept;
};
