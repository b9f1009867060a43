#pragma once

// The sensor-stitch parameters of the 1800/900-dpi models: per sensor an x offset, a y offset
// and a shear, and per resolution three scale factors and an enable word, as the camera keeps
// them in its FPGA. Opening reads them; the stitching step of image acquisition reads the
// working sets without a lock (they change only at opening, before acquisition can start).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class QorZELTCamera_p;

// One parameter set (one resolution).
struct SensorStitchParam {
    std::int32_t isEnable = 0;  // 1 when the camera's enable word of the resolution is non-zero
    // One entry per sensor of the whole device, first station first.
    std::vector<float> dx;
    std::vector<float> dy;
    std::vector<float> shear;
    // Scale factors; 0 until opening reads them.
    float scalingX = 0.0f;
    float scalingY = 0.0f;
    float scalingNewY = 0.0f;

    bool operator==(const SensorStitchParam&) const = default;
};

class qor_zelt_Sensor_Stitch {
public:
    // The parameters of the camera `owner` (not owned), with every set empty.
    explicit qor_zelt_Sensor_Stitch(QorZELTCamera_p* owner);
    qor_zelt_Sensor_Stitch(const qor_zelt_Sensor_Stitch&) = delete;
    qor_zelt_Sensor_Stitch& operator=(const qor_zelt_Sensor_Stitch&) = delete;

    // Reads every stitch register of the owner's stations, on the opening thread without a
    // lock: nothing for a first station outside the segmented types; for them the switch turns
    // on, and unless the station count differs from the model's port count, every per-sensor
    // register (each first passed to clear_unset_register) of every station, then the nine
    // first-station registers, are read into param1800 / param900, both sets logged ("1800:",
    // "900:") and copied to the working sets, and refresh_dy applied. A failed read stores the
    // last word read (0 before any). Needs at least one station.
    void init();
    // A register of the station at `position` that reads 0xFFFFFFFF is written 0 (the write's
    // outcome ignored); nothing when the read fails or the position has no station.
    void clear_unset_register(int position, std::uint32_t address);
    // Modes 0 and 1 copy the read dy arrays into the working sets; other modes do nothing.
    void refresh_dy(int mode);

    std::mutex paramMutex;  // kept for the layout; no operation takes it
    // The stitching step runs only while it is true; a device parameter clears it on an
    // application thread while another thread may acquire, so it is atomic.
    std::atomic<bool> stitchEnabled{true};
    // The sets as opening read them, and the copies the stitching step reads.
    SensorStitchParam param1800;
    SensorStitchParam param900;
    SensorStitchParam workParam1800;
    SensorStitchParam workParam900;
    QorZELTCamera_p* ownerCamera;
    std::int32_t stitchMode = 0;  // 1 when the camera's stitch mode word is non-zero
    std::int32_t flipState = 0;   // the camera's flip state as the last opening found it
};
