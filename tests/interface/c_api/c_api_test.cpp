// The plain C functions called as a C application would, on simulated devices: the handle they
// create, what a null handle or pointer gives, the sized text buffers, callbacks with the handle,
// the boundary they keep, the records' layout as the C compiler sees it, and that each function
// does exactly what its method does.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../e2e/command.h"
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

// The factory default access code of the advanced register access.
constexpr const char* kCode = "qz-factory-code-4b7e19d2a05c83f6";

// The most sensors a station of any model has; values beyond a model's own are not used.
constexpr std::int32_t kMaxSensors = 36;
using SensorLists = std::vector<std::vector<float>>;

// Turns a buffer's address into the 64-bit number that the block read expects as its destination;
// the buffer has to outlive the call.
std::uint64_t addressOf(const void* buffer) { return reinterpret_cast<std::uint64_t>(buffer); }

// Cameras made through the C functions, closed and destroyed at the end of each test (no C
// function destroys one).
class CameraHandles {
public:
    // release empties the list, so this finds nothing left to delete when TearDown has already
    // called it.
    ~CameraHandles() { release(); }
    void release() {
        for (QorZELTCamera* camera : cameras_) {
            // Closing comes first, while the object exists; a camera that was not opened only
            // answers QOR_NOT_OPEN, which is ignored here.
            camera->QorZELT_Cmd_Close();
            delete camera;
        }
        // Without this, a second release would delete the same cameras again.
        cameras_.clear();
    }
    // Takes ownership. Null is ignored, so the variable can be handed over unchecked after an
    // open; one pointer must be handed over only once, or release deletes it twice.
    void keep(QorZELTCamera* camera) {
        if (camera != nullptr) cameras_.push_back(camera);
    }

private:
    std::vector<QorZELTCamera*> cameras_;
};

// Sets up one simulated device with three stations, found but not opened, so a test decides itself
// when and through which variable a camera is made. Tests reach the device through device_ and the
// traffic through network().journal().
class CApiTest : public SimLibraryTest {
protected:
    explicit CApiTest(bool stepMode = false) : SimLibraryTest(stepMode) {}

    void SetUp() override {
        SimLibraryTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp, so without this check
        // the steps below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        qorzelt_sim::DeviceConfig config;
        config.stations = 3;
        device_ = &addDevice(config);
        QorZELT_DeviceInfoList list{};
        ASSERT_EQ(QorZELT_FindDevice(&list), QOR_SUCCESS);
        // Exactly one device must be found, so that index 0, which the tests open, can only mean
        // device_.
        ASSERT_EQ(list.Count, 1);
        network().journal().clear();
    }
    void TearDown() override {
        // The cameras have to be closed before the base takes down its part. Left to the
        // destructor of handles_, that would happen only after the base's TearDown had run.
        handles_.release();
        SimLibraryTest::TearDown();
    }

    // Opens device 0 through the C function; the test's handles own what it made.
    QorZELTCamera* openThroughC() {
        QorZELTCamera* camera = nullptr;
        // The check is an EXPECT because ASSERT needs a function that returns void; a failed open
        // therefore still returns, with whatever the variable holds.
        EXPECT_EQ(QorZELT_Cmd_Open(&camera, 0), QOR_SUCCESS);
        handles_.keep(camera);
        // Opening causes traffic of its own, so the caller's checks begin after it.
        network().journal().clear();
        return camera;
    }

    qorzelt_sim::Device* device_ = nullptr;
    CameraHandles handles_;
};

TEST_F(CApiTest, OpenStoresANewCameraInTheVariableEvenWhenOpeningFails) {
    QorZELTCamera* camera = nullptr;
    EXPECT_EQ(QorZELT_Cmd_Open(&camera, 5), QOR_INVALID_ARGUMENT);
    handles_.keep(camera);
    ASSERT_NE(camera, nullptr);
    // A null handle would give QOR_NOT_OPEN as well, so it is the ASSERT_NE above that makes this
    // prove an existing but unopened camera.
    EXPECT_EQ(QorZELT_Cmd_Close(camera), QOR_NOT_OPEN);
}

TEST_F(CApiTest, ASecondOpenThroughOneVariableLeavesTheFirstCameraOpenAndUsable) {
    QorZELTCamera* variable = nullptr;
    ASSERT_EQ(QorZELT_Cmd_Open(&variable, 0), QOR_SUCCESS);
    // The second open overwrites the variable without closing what it pointed to, so the first
    // pointer has to be saved here or it could no longer be released.
    QorZELTCamera* first = variable;
    handles_.keep(first);
    // The device is taken by the first camera, so the second fails to open; both exist.
    QorZELT_Cmd_Open(&variable, 0);
    handles_.keep(variable);
    // A different address means that a second object was made; the calls below then go to the
    // first one, which still reports the three stations the device was configured with.
    ASSERT_NE(variable, first);
    QorZELT_DeviceInfo info{};
    EXPECT_EQ(QorZELT_Get_DevInfo(first, &info), QOR_SUCCESS);
    EXPECT_EQ(info.PortCount, 3);
    EXPECT_EQ(QorZELT_Set_Acq_Intern_TrigPeriod(first, 10.0f, 100), QOR_SUCCESS);
}

TEST_F(CApiTest, OpenWithoutAHandleVariableCreatesNoCamera) {
    // The test takes a message with "load SDK" as the sign of a camera being created; with no
    // variable to store it in, the caller could neither close nor delete such a camera.
    LogCapture log;
    EXPECT_EQ(QorZELT_Cmd_Open(nullptr, 0), QOR_INVALID_ARGUMENT);
    for (const LogLine& line : log.newLines(LogFile::Operation)) {
        EXPECT_EQ(line.message.find("load SDK"), std::string::npos) << line.raw;
    }
}

// One call of each family on a null handle.
TEST_F(CApiTest, ANullHandleGivesNotOpenAndTouchesNothing) {
    QorZELT_DeviceInfo info{};
    QorZELT_Buffer buffer{};
    // The outputs start with values that a write would change, and the checks at the end compare
    // them.
    std::uint32_t total = 7;
    char text[32] = "guard";
    float rate = 3.0f;
    std::uint32_t words[4] = {1, 2, 3, 4};
    std::int32_t start = 5;
    // Several rows have a second bad argument, such as the size of -1 for AcquireError. With a
    // valid handle that size gives QOR_BUFFER_TOO_SMALL, so QOR_NOT_OPEN here shows that the
    // handle is checked first.
    const std::vector<std::pair<const char*, std::function<QOR_Result()>>> calls = {
        {"Cmd_Close", [] { return QorZELT_Cmd_Close(nullptr); }},
        {"Get_DevInfo", [&] { return QorZELT_Get_DevInfo(nullptr, &info); }},
        {"Cmd_Start", [] { return QorZELT_Cmd_Start(nullptr); }},
        {"Cmd_Stop", [] { return QorZELT_Cmd_Stop(nullptr); }},
        {"AcquireImage", [&] { return QorZELT_AcquireImage(nullptr, &buffer); }},
        {"AcquireError", [&] { return QorZELT_AcquireError(nullptr, &total, text, -1); }},
        {"RegisterCallback",
         [] { return QorZELT_RegisterCallback(nullptr, QOR_CALLBACK_FRAME, nullptr, nullptr); }},
        {"UnRegisterCallback_DeviceRemove",
         [] { return QorZELT_UnRegisterCallback_DeviceRemove(nullptr); }},
        {"Set_Acq_Intern_TrigPeriod",
         [] { return QorZELT_Set_Acq_Intern_TrigPeriod(nullptr, 10.0f, 100); }},
        {"Get_DevPrm", [&] { return QorZELT_Get_DevPrm(nullptr, 0x4, &total); }},
        {"Get_Img_TransHeight", [&] { return QorZELT_Get_Img_TransHeight(nullptr, &total, 0); }},
        {"Get_LED_ExposureTime1", [&] { return QorZELT_Get_LED_ExposureTime1(nullptr, &rate, 0); }},
        {"Get_ImgCntr_Trigger", [&] { return QorZELT_Get_ImgCntr_Trigger(nullptr, 1, &total, 0); }},
        {"Get_ImgCntr_Sensor_Data",
         [&] { return QorZELT_Get_ImgCntr_Sensor_Data(nullptr, 1, words, 4, 0); }},
        {"Get_Device_RTC_Str", [&] { return QorZELT_Get_Device_RTC_Str(nullptr, 1, text, -1, 0); }},
        {"Register_Read_Multiple",
         [&] { return Advanced_Permissions_Register_Read_Multiple(nullptr, kCode, 0, words, 4); }},
        {"Register_Write_Multiple",
         [&] { return Advanced_Permissions_Register_Write_Multiple(nullptr, kCode, 0, words, 4); }},
        {"Block_Read",
         [&] { return Advanced_Permissions_Block_Read(nullptr, kCode, 0, addressOf(words), 4, 1); }},
        {"Get_ROI_Rangle", [&] { return QorZELT_Get_ROI_Rangle(nullptr, &start, &start, 0); }},
        {"Set_Acq2_BlendEnd_TimerMS",
         [] { return QorZELT_Set_Acq2_BlendEnd_TimerMS(nullptr, 1.0f, 0); }},
        {"Load_ConfigFile", [] { return QorZELT_Load_ConfigFile(nullptr, "x.ini", 0); }},
        {"Get_Gamma_Config", [&] { return QorZELT_Get_Gamma_Config(nullptr, &rate, 0); }},
        {"Calibrate_Camera", [] { return QorZELT_Calibrate_Camera(nullptr, 128, 20, 0, 200, 0); }},
        {"Get_Sensor_Offset", [&] { return QorZELT_Get_Sensor_Offset(nullptr, &rate, 1, 1); }},
        {"Set_Sensor_Dgain", [&] { return QorZELT_Set_Sensor_Dgain(nullptr, &rate, 1, 1); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), QOR_NOT_OPEN) << name;
    }
    EXPECT_EQ(total, 7u);
    EXPECT_STREQ(text, "guard");
    EXPECT_EQ(rate, 3.0f);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(start, 5);
    // One check after the loop covers the calls together, since SetUp cleared the journal and
    // nothing clears it in between.
    EXPECT_TRUE(network().journal().entries().empty());
}

TEST_F(CApiTest, ANullOutputTheFunctionDereferencesGivesInvalidArgument) {
    QorZELTCamera* camera = openThroughC();
    char text[32];
    EXPECT_EQ(QorZELT_Get_DevInfo(camera, nullptr), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(QorZELT_AcquireError(camera, nullptr, text, sizeof text), QOR_INVALID_ARGUMENT);
    std::int32_t end = 0;
    EXPECT_EQ(QorZELT_Get_ROI_Rangle(camera, nullptr, &end, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(QorZELT_Get_Device_RTC(camera, 1, nullptr, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(Advanced_Permissions_Register_Read_Single(camera, kCode, 0, nullptr, 1),
              QOR_INVALID_ARGUMENT);
    // openThroughC cleared the journal, so no call above read a register before refusing the null
    // pointer.
    EXPECT_TRUE(network().journal().entries().empty());
}

// The error text of a camera whose stations had no trouble is empty: one byte with its zero.
TEST_F(CApiTest, AcquireErrorSizesBelowTheTextGiveBufferTooSmallAndWriteNothing) {
    QorZELTCamera* camera = openThroughC();
    std::uint32_t total = 0;
    // Measured by a first call with ample room, so the sizes below follow the text itself.
    std::size_t length = 0;
    {
        char text[256];
        ASSERT_EQ(QorZELT_AcquireError(camera, &total, text, sizeof text), QOR_SUCCESS);
        length = std::strlen(text);
    }
    // For the empty text the sizes are -1 and 0. A size equal to the length is refused because the
    // terminating zero would not fit.
    for (const std::int32_t size : {-1, static_cast<std::int32_t>(length)}) {
        std::array<char, 8> guard;
        guard.fill('#');
        EXPECT_EQ(QorZELT_AcquireError(camera, &total, guard.data(), size), QOR_BUFFER_TOO_SMALL)
            << size;
        for (char c : guard) EXPECT_EQ(c, '#') << size;
    }
    // With a length of 0 the call gets one byte: the zero goes to index 0 and index 1 must keep
    // its '#'. The 8 bytes allow a text of at most 6 characters, since index length + 1 is read
    // below.
    std::array<char, 8> fits;
    fits.fill('#');
    EXPECT_EQ(QorZELT_AcquireError(camera, &total, fits.data(),
                                   static_cast<std::int32_t>(length + 1)),
              QOR_SUCCESS);
    EXPECT_EQ(fits[length], '\0');
    EXPECT_EQ(fits[length + 1], '#');
    EXPECT_EQ(QorZELT_AcquireError(camera, &total, nullptr, 16), QOR_INVALID_ARGUMENT);
}

// The frame test needs step mode because it expects exactly as many callbacks as it delivers
// frames itself.
class CApiStepTest : public CApiTest {
protected:
    CApiStepTest() : CApiTest(true) {}
};

// Shared between the test and the callback, which may run on another thread; hence the atomics.
struct FrameCalls {
    std::atomic<int> calls{0};
    // The handle the callback is expected to get; it has to be set before registering, as
    // countFrame compares against it from the first frame on.
    std::atomic<QorZELTCamera*> camera{nullptr};
    std::atomic<bool> othersSeen{false};
};

void countFrame(QorZELTCamera* camera, CallbackStatus* /*status*/, QorZELT_Buffer* buffer,
                void* user) {
    // user is the pointer given at registration, here the FrameCalls on the test's stack, which
    // must stay alive until the callbacks have ended.
    auto* calls = static_cast<FrameCalls*>(user);
    // The mistake is recorded before the count goes up, so a test that has seen the last count
    // also sees the flag.
    if (camera != calls->camera.load() || buffer == nullptr) calls->othersSeen = true;
    calls->calls.fetch_add(1);
}

TEST_F(CApiStepTest, ACCallbackRunsOncePerFrameWithTheHandleAndItsUserData) {
    QorZELTCamera* camera = openThroughC();
    FrameCalls calls;
    calls.camera = camera;
    ASSERT_EQ(QorZELT_RegisterCallback(camera, QOR_CALLBACK_FRAME, countFrame, &calls),
              QOR_SUCCESS);
    ASSERT_EQ(QorZELT_Cmd_Start(camera), QOR_SUCCESS);
    constexpr int kFrames = 6;
    for (int i = 0; i < kFrames; ++i) qorzelt_sim::deliver(*device_, 1);
    // Waits for at least the six calls; a seventh is not excluded here but by the equality check
    // after the stop.
    EXPECT_TRUE(waitUntil([&] { return calls.calls.load() >= kFrames; }));
    EXPECT_EQ(QorZELT_Cmd_Stop(camera), QOR_SUCCESS);
    EXPECT_EQ(calls.calls.load(), kFrames);
    EXPECT_FALSE(calls.othersSeen.load());
}

// The boundary of the C layer: an exception becomes 38 or 1 with one error line naming the C
// function, and the process goes on.
QOR_Result throwingCall(QorZELTCamera* camera, const std::function<void()>& thrower) {
    // onCamera is called from a function of its own because the log line must name the function
    // that entered the boundary; renaming throwingCall means changing the search text in the test
    // too.
    return qorzelt::c_layer::onCamera(camera, [&](QorZELTCamera&) -> QOR_Result {
        // The QOR_SUCCESS after it is reached only if thrower did not throw, so a case that failed
        // to throw would show as a wrong result.
        thrower();
        return QOR_SUCCESS;
    });
}

TEST_F(CApiTest, AnExceptionStopsAtTheBoundaryWithOneLineNamingTheFunction) {
    QorZELTCamera* camera = openThroughC();
    // Not derived from std::exception, so a boundary that caught only those would let it through.
    struct Odd {};
    // The cases are an allocation failure, a standard exception and a foreign type; the text with
    // braces would upset a logger that used the exception's message as its format string.
    const std::vector<std::pair<std::function<void()>, QOR_Result>> cases = {
        {[] { throw std::bad_alloc(); }, QOR_OUT_OF_MEMORY},
        {[] { throw std::runtime_error("{} not a format"); }, QOR_FAILED},
        {[] { throw Odd{}; }, QOR_FAILED},
    };
    for (const auto& [thrower, expected] : cases) {
        LogCapture log;
        EXPECT_EQ(throwingCall(camera, thrower), expected);
        const std::vector<LogLine> lines = log.newLines(LogFile::Operation);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "error");
        EXPECT_NE(lines[0].message.find("throwingCall"), std::string::npos) << lines[0].raw;
    }
    EXPECT_EQ(QorZELT_Set_Acq_Intern_TrigPeriod(camera, 10.0f, 100), QOR_SUCCESS);
}

// What one call did on the simulated device: its result, the register traffic and the log
// messages it wrote.
struct CallTrace {
    QOR_Result result = QOR_FAILED;
    // One string per journal entry, in order, so a missing, extra or reordered access makes two
    // traces differ.
    std::vector<std::string> traffic;
    std::vector<std::string> messages;
};

// A C function and its method, called the same way.
struct EquivalenceRow {
    // Also becomes the name of the generated test, so it must be unique and consist of letters,
    // digits and underscores.
    const char* name;
    // Both sides get the same open camera, once as the handle and once as the object it points to;
    // the arguments must match, since a different one can change the traffic.
    std::function<QOR_Result(QorZELTCamera* handle)> viaC;
    std::function<QOR_Result(QorZELTCamera& camera)> viaMethod;
};

class CApiEquivalence : public CApiTest, public ::testing::WithParamInterface<EquivalenceRow> {
protected:
    // Clears the journal and starts a log capture, makes the call, and turns what both collected
    // into strings. As strings the entries can be compared with == and are printed readably when
    // they differ.
    template <typename Call>
    CallTrace trace(Call&& call) {
        network().journal().clear();
        LogCapture log;
        CallTrace out;
        out.result = call();
        for (const auto& e : network().journal().entries()) {
            std::ostringstream text;
            // std::hex stays in force for the numbers after it: address, command and value are
            // hexadecimal, station and operation decimal. Address 0x01000020, for example, appears
            // as 1000020.
            text << e.station << ' ' << static_cast<int>(e.operation) << ' ' << std::hex
                 << e.address << ' ' << e.command << ' ' << e.value << ' ' << e.failed;
            out.traffic.push_back(text.str());
        }
        for (const LogLine& line : log.newLines(LogFile::Operation)) {
            // The location is part of the string, so a C function that logged from a place of its
            // own instead of the method's would not match.
            out.messages.push_back(line.level + " " + line.location() + " " + line.message);
        }
        return out;
    }
};

// The method runs first, then the C function on the same camera, which therefore finds the state
// the method left. A row fits here only if repeating its call gives the same result and traffic.
TEST_P(CApiEquivalence, TheCFunctionDoesWhatItsMethodDoes) {
    const EquivalenceRow& row = GetParam();
    QorZELTCamera* camera = openThroughC();
    ASSERT_NE(camera, nullptr);
    // The stations' clocks stand still, so both calls read the same time.
    for (int p = 1; p <= 3; ++p) qorzelt_sim::holdClock(device_->station(p), 0x1234567890);
    const CallTrace method = trace([&] { return row.viaMethod(*camera); });
    const CallTrace plain = trace([&] { return row.viaC(camera); });
    // The values the calls deliver are not compared; the two sides are judged by result, traffic
    // and messages.
    EXPECT_EQ(plain.result, method.result);
    EXPECT_EQ(plain.traffic, method.traffic);
    EXPECT_EQ(plain.messages, method.messages);
}

// A row calls the C function and the method with the same constants, each with output variables of
// its own. Refused calls belong here as well: they must fail with the same result and the same log
// text.
const EquivalenceRow kEquivalenceRows[] = {
    {"DevInfo",
     [](QorZELTCamera* c) {
         QorZELT_DeviceInfo info{};
         return QorZELT_Get_DevInfo(c, &info);
     },
     [](QorZELTCamera& c) {
         QorZELT_DeviceInfo info{};
         return c.QorZELT_Get_DevInfo(info);
     }},
    {"LineRate", [](QorZELTCamera* c) { return QorZELT_Set_Acq_Intern_TrigPeriod(c, 7.5f, 50); },
     [](QorZELTCamera& c) { return c.QorZELT_Set_Acq_Intern_TrigPeriod(7.5f, 50); }},
    {"LineRateOutOfRange",
     [](QorZELTCamera* c) { return QorZELT_Set_Acq_Intern_TrigPeriod(c, -1.0f, 50); },
     [](QorZELTCamera& c) { return c.QorZELT_Set_Acq_Intern_TrigPeriod(-1.0f, 50); }},
    {"AcquireBeforeStart",
     [](QorZELTCamera* c) {
         QorZELT_Buffer buffer{};
         return QorZELT_AcquireImage(c, &buffer);
     },
     [](QorZELTCamera& c) {
         QorZELT_Buffer buffer{};
         return c.QorZELT_AcquireImage(&buffer);
     }},
    {"SaveDark", [](QorZELTCamera* c) { return QorZELT_Save_DarkCorrect_Param(c, 1000); },
     [](QorZELTCamera& c) { return c.QorZELT_Save_DarkCorrect_Param(1000); }},
    {"BandWidth",
     [](QorZELTCamera* c) {
         double value = 0;
         return QorZELT_Get_BandWidth(c, &value, 0);
     },
     [](QorZELTCamera& c) {
         double value = 0;
         return c.QorZELT_Get_BandWidth(&value, 0);
     }},
    {"FlatfieldEnable",
     [](QorZELTCamera* c) { return QorZELT_Set_FlatfieldCorrect_Enable(c, QorZELT_Func_Enable, 9); },
     [](QorZELTCamera& c) { return c.QorZELT_Set_FlatfieldCorrect_Enable(QorZELT_Func_Enable, 9); }},
    {"FlatfieldCalcauteEmptyPath",
     [](QorZELTCamera* c) { return QorZELT_Cmd_FlatfieldCorrect_Calcaute(c, "x", 0, 10, 2); },
     [](QorZELTCamera& c) { return c.QorZELT_Cmd_FlatfieldCorrect_Calcaute("x", 0, 10, 2); }},
    {"RegisterKindOutOfRange",
     [](QorZELTCamera* c) { return QorZELT_RegisterCallback(c, 9, nullptr, nullptr); },
     [](QorZELTCamera& c) { return c.QorZELT_RegisterCallback(9, nullptr, nullptr); }},
    {"SoftwareVersion",
     [](QorZELTCamera* c) {
         char text[64] = {};
         (void)c;
         // The function takes no handle; c is there only because the row's signature requires it.
         return QorZELT_SoftWare_Version(text, sizeof text);
     },
     [](QorZELTCamera& c) {
         char text[64] = {};
         (void)c;
         return QorZELTCamera::QorZELT_SoftWare_Version(text, sizeof text);
     }},
    {"FindDevice",
     [](QorZELTCamera* c) {
         // Static, so it is zeroed once at first and keeps its contents; the other lambda has a
         // list of its own. The search runs while the row's camera has the device open.
         static QorZELT_DeviceInfoList list;
         (void)c;
         return QorZELT_FindDevice(&list);
     },
     [](QorZELTCamera& c) {
         static QorZELT_DeviceInfoList list;
         (void)c;
         return QorZELTCamera::QorZELT_FindDevice(&list);
     }},
    {"SetDevPrmRing",
     [](QorZELTCamera* c) {
         return QorZELT_Set_DevPrm(c, 0x80004, 3);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_DevPrm(0x80004, 3);
     }},
    {"GetDevPrmWidth",
     [](QorZELTCamera* c) {
         std::int32_t value = 0;
         // The value's address is passed without its type: an int32 here, a uint32 in the null
         // handle test. The caller has to supply a variable that fits the parameter code.
         return QorZELT_Get_DevPrm(c, 0x20004, &value);
     },
     [](QorZELTCamera& c) {
         std::int32_t value = 0;
         return c.QorZELT_Get_DevPrm(0x20004, &value);
     }},
    {"GetDevPrmUnknown",
     [](QorZELTCamera* c) {
         std::int32_t value = 0;
         return QorZELT_Get_DevPrm(c, 0x7770004, &value);
     },
     [](QorZELTCamera& c) {
         std::int32_t value = 0;
         return c.QorZELT_Get_DevPrm(0x7770004, &value);
     }},
    {"SetTransHeight",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Img_TransHeight(c, 600, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Img_TransHeight(600, 50);
     }},
    {"GetDPI",
     [](QorZELTCamera* c) {
         QorZELT_DPI dpi = QOR_DPI_300;
         return QorZELT_Get_Img_DPI(c, &dpi, 50);
     },
     [](QorZELTCamera& c) {
         QorZELT_DPI dpi = QOR_DPI_300;
         return c.QorZELT_Get_Img_DPI(&dpi, 50);
     }},
    {"SetMetaData",
     [](QorZELTCamera* c) {
         return QorZELT_Set_MetaData_State(c, QorZELT_Func_Enable, 0);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_MetaData_State(QorZELT_Func_Enable, 0);
     }},
    {"SetIOMode",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_IO_Mode(c, QorZELT_IO_TriggerMode_0, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_IO_Mode(QorZELT_IO_TriggerMode_0, 50);
     }},
    {"SetFakeFormat",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_Fake_FPGA_Format(c, 3, 4, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_Fake_FPGA_Format(3, 4, 50);
     }},
    {"GetAcq2Multiple",
     [](QorZELTCamera* c) {
         std::uint32_t value = 0;
         return QorZELT_Get_Acq2_Encoder_InputMultiple(c, &value, 50);
     },
     [](QorZELTCamera& c) {
         std::uint32_t value = 0;
         return c.QorZELT_Get_Acq2_Encoder_InputMultiple(&value, 50);
     }},
    {"GetAcqDelay",
     [](QorZELTCamera* c) {
         float value = 0;
         return QorZELT_Get_Acq_IO_OutputDelay(c, &value, 50);
     },
     [](QorZELTCamera& c) {
         float value = 0;
         return c.QorZELT_Get_Acq_IO_OutputDelay(&value, 50);
     }},
    {"SetLEDTriggerMode",
     [](QorZELTCamera* c) {
         return QorZELT_Set_LED_TriggerMode(c, LED_SeparateTimedFlashingBrightness, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_LED_TriggerMode(LED_SeparateTimedFlashingBrightness, 50);
     }},
    {"SetExposure2",
     [](QorZELTCamera* c) {
         return QorZELT_Set_LED_ExposureTime2(c, 12.5f, 20.0f, 0);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_LED_ExposureTime2(12.5f, 20.0f, 0);
     }},
    {"GetExposure3",
     [](QorZELTCamera* c) {
         float a = 0, b = 0, d = 0;
         return QorZELT_Get_LED_ExposureTime3(c, &a, &b, &d, 50);
     },
     [](QorZELTCamera& c) {
         float a = 0, b = 0, d = 0;
         return c.QorZELT_Get_LED_ExposureTime3(&a, &b, &d, 50);
     }},
    {"GetTimingCycle",
     [](QorZELTCamera* c) {
         float value = 0;
         return QorZELT_Get_Timing_Cycle(c, &value, 50);
     },
     [](QorZELTCamera& c) {
         float value = 0;
         return c.QorZELT_Get_Timing_Cycle(&value, 50);
     }},
    {"SetTestReg",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Dev_TestReg(c, 0x5A5A, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Dev_TestReg(0x5A5A, 50);
     }},
    {"OneWordCounterStation2",
     [](QorZELTCamera* c) {
         std::uint32_t value = 0;
         return QorZELT_Get_ImgCntr_Trigger(c, 2, &value, 50);
     },
     [](QorZELTCamera& c) {
         std::uint32_t value = 0;
         // The method takes the output by reference where the C function takes a pointer, so only
         // the C side can be given null.
         return c.QorZELT_Get_ImgCntr_Trigger(2, value, 50);
     }},
    {"FourWordCounterStation3",
     [](QorZELTCamera* c) {
         std::uint32_t words[4] = {};
         std::vector<std::uint32_t> list;
         (void)words;
         (void)list;
         // The C function fills an array of known capacity, while the method is given an empty
         // vector to fill; a capacity of 4 just holds the four words.
         return QorZELT_Get_ImgCntr_Cache(c, 3, words, 4, 50);
     },
     [](QorZELTCamera& c) {
         std::uint32_t words[4] = {};
         std::vector<std::uint32_t> list;
         (void)words;
         (void)list;
         return c.QorZELT_Get_ImgCntr_Cache(3, list, 50);
     }},
    {"DeviceTemperatureStation2",
     [](QorZELTCamera* c) {
         float value = 0;
         return QorZELT_Get_Device_Temperature(c, 2, &value, 50);
     },
     [](QorZELTCamera& c) {
         float value = 0;
         return c.QorZELT_Get_Device_Temperature(2, value, 50);
     }},
    {"ClockTextStation3",
     [](QorZELTCamera* c) {
         char text[64] = {};
         return QorZELT_Get_Device_RTC_Str(c, 3, text, sizeof text, 50);
     },
     [](QorZELTCamera& c) {
         char text[64] = {};
         return c.QorZELT_Get_Device_RTC_Str(3, text, sizeof text, 50);
     }},
    {"ClearCounters",
     [](QorZELTCamera* c) {
         return QorZELT_Cmd_Clear_ImageCounters(c, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Cmd_Clear_ImageCounters(50);
     }},
    {"SensorReset",
     [](QorZELTCamera* c) {
         return QorZELT_Cmd_SensorReset(c, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Cmd_SensorReset(50);
     }},
    {"CameraCounter",
     [](QorZELTCamera* c) {
         std::uint32_t value = 0;
         return QorZELT_Get_Camera_Counter(c, 0x10004, &value);
     },
     [](QorZELTCamera& c) {
         std::uint32_t value = 0;
         return c.QorZELT_Get_Camera_Counter(0x10004, &value);
     }},
    {"RegisterReadSingle",
     [](QorZELTCamera* c) {
         std::uint32_t value = 0;
         // C has no overloading, so the overloads of the method Advanced_Permissions_Register_Read
         // appear as functions with different names: Single for one station, Multiple with an
         // array for all.
         return Advanced_Permissions_Register_Read_Single(c, kCode, 0x01000020, &value, 2);
     },
     [](QorZELTCamera& c) {
         std::uint32_t value = 0;
         return c.Advanced_Permissions_Register_Read(kCode, 0x01000020, value, 2);
     }},
    {"RegisterReadWrongCode",
     [](QorZELTCamera* c) {
         std::uint32_t value = 0;
         // Both must treat the code alike; the traffic comparison also shows if only one of them
         // accessed the register in spite of it.
         return Advanced_Permissions_Register_Read_Single(c, "wrong", 0x01000020, &value, 2);
     },
     [](QorZELTCamera& c) {
         std::uint32_t value = 0;
         return c.Advanced_Permissions_Register_Read("wrong", 0x01000020, value, 2);
     }},
    {"RegisterReadMultiple",
     [](QorZELTCamera* c) {
         std::uint32_t words[3] = {};
         std::vector<std::uint32_t> list;
         (void)words;
         (void)list;
         return Advanced_Permissions_Register_Read_Multiple(c, kCode, 0x01000020, words, 3);
     },
     [](QorZELTCamera& c) {
         std::uint32_t words[3] = {};
         std::vector<std::uint32_t> list;
         (void)words;
         (void)list;
         return c.Advanced_Permissions_Register_Read(kCode, 0x01000020, list);
     }},
    {"RegisterWriteAll",
     [](QorZELTCamera* c) {
         return Advanced_Permissions_Register_Write_ALL(c, kCode, 0x01000020, 9);
     },
     [](QorZELTCamera& c) {
         // Without a station argument the overload writes 9 to all stations; with the trailing 3
         // used in the next row it writes to station 3 alone.
         return c.Advanced_Permissions_Register_Write(kCode, 0x01000020, 9);
     }},
    {"RegisterWriteSingle",
     [](QorZELTCamera* c) {
         return Advanced_Permissions_Register_Write_Single(c, kCode, 0x01000020, 9, 3);
     },
     [](QorZELTCamera& c) {
         return c.Advanced_Permissions_Register_Write(kCode, 0x01000020, 9, 3);
     }},
    {"RegisterWriteMultiple",
     [](QorZELTCamera* c) {
         const std::uint32_t words[3] = {4, 5, 6};
         return Advanced_Permissions_Register_Write_Multiple(c, kCode, 0x01000020, words, 3);
     },
     [](QorZELTCamera& c) {
         const std::uint32_t words[3] = {4, 5, 6};
         // The pointer and count of the C side become a vector holding 4, 5 and 6, from words up
         // to but not including words + 3.
         return c.Advanced_Permissions_Register_Write(kCode, 0x01000020, std::vector<std::uint32_t>(words, words + 3));
     }},
    {"BlockReadStation2",
     [](QorZELTCamera* c) {
         std::uint32_t words[2] = {};
         // The size is in bytes: sizeof words is 8 for the two words. The destination is passed as
         // a number, so it has to be converted by addressOf.
         return Advanced_Permissions_Block_Read(c, kCode, 0x01F00100, addressOf(words), sizeof words, 2);
     },
     [](QorZELTCamera& c) {
         std::uint32_t words[2] = {};
         return c.Advanced_Permissions_Block_Read(kCode, 0x01F00100, addressOf(words), sizeof words, 2);
     }},
    {"SetROIRange",
     [](QorZELTCamera* c) {
         return QorZELT_Set_ROI_Rangle(c, 10, 500, 0);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_ROI_Rangle(10, 500, 0);
     }},
    {"GetROIRange",
     [](QorZELTCamera* c) {
         std::int32_t start = 0, end = 0;
         return QorZELT_Get_ROI_Rangle(c, &start, &end, 0);
     },
     [](QorZELTCamera& c) {
         std::int32_t start = 0, end = 0;
         return c.QorZELT_Get_ROI_Rangle(start, end, 0);
     }},
    {"GetFusionParam",
     [](QorZELTCamera* c) {
         QorZELT_PMSFusionParam record{};
         return QorZELT_Get_PMSFusion_Param(c, &record, 0);
     },
     [](QorZELTCamera& c) {
         QorZELT_PMSFusionParam record{};
         return c.QorZELT_Get_PMSFusion_Param(&record, 0);
     }},
    {"SetFusionEnable",
     [](QorZELTCamera* c) {
         return QorZELT_Set_PMSFusion_Enable(c, QorZELT_Func_Enable, 0);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Enable, 0);
     }},
    {"GetAcq2BlendTimer",
     [](QorZELTCamera* c) {
         float value = 0;
         return QorZELT_Get_Acq2_BlendEnd_TimerMS(c, &value, 50);
     },
     [](QorZELTCamera& c) {
         float value = 0;
         return c.QorZELT_Get_Acq2_BlendEnd_TimerMS(&value, 50);
     }},
    {"SetAcqBlendEnable",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_Blend_Enable(c, QorZELT_Func_Enable, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_Blend_Enable(QorZELT_Func_Enable, 50);
     }},
    {"SetAcqBlendStartTrigSource",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_BlendStart_TrigSource(c, QOR_BLEND_START_SOURCE_1, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_BlendStart_TrigSource(QOR_BLEND_START_SOURCE_1, 50);
     }},
    {"SetAcqBlendEndTrigSource",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_BlendEnd_TrigSource(c, QOR_BLEND_END_SOURCE_3, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_BlendEnd_TrigSource(QOR_BLEND_END_SOURCE_3, 50);
     }},
    {"SetAcqBlendEndEncoderWidth",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_BlendEnd_EncoderWidth(c, 77, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_BlendEnd_EncoderWidth(77, 50);
     }},
    {"SetAcqBlendEndTriggerNum",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_BlendEnd_TriggerNum(c, 5, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_BlendEnd_TriggerNum(5, 50);
     }},
    {"SetAcqBlendEndTimerMS",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq_BlendEnd_TimerMS(c, 2.5f, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq_BlendEnd_TimerMS(2.5f, 50);
     }},
    {"SetAcq2BlendEnable",
     [](QorZELTCamera* c) {
         // From here the blend settings are repeated with the same values for the Acq2 functions.
         // A C function that forwarded to the Acq method by mistake would be found wherever the
         // two methods' traffic differs.
         return QorZELT_Set_Acq2_Blend_Enable(c, QorZELT_Func_Enable, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq2_Blend_Enable(QorZELT_Func_Enable, 50);
     }},
    {"SetAcq2BlendStartTrigSource",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq2_BlendStart_TrigSource(c, QOR_BLEND_START_SOURCE_1, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq2_BlendStart_TrigSource(QOR_BLEND_START_SOURCE_1, 50);
     }},
    {"SetAcq2BlendEndTrigSource",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq2_BlendEnd_TrigSource(c, QOR_BLEND_END_SOURCE_3, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq2_BlendEnd_TrigSource(QOR_BLEND_END_SOURCE_3, 50);
     }},
    {"SetAcq2BlendEndEncoderWidth",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq2_BlendEnd_EncoderWidth(c, 77, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq2_BlendEnd_EncoderWidth(77, 50);
     }},
    {"SetAcq2BlendEndTriggerNum",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq2_BlendEnd_TriggerNum(c, 5, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq2_BlendEnd_TriggerNum(5, 50);
     }},
    {"SetAcq2BlendEndTimerMS",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Acq2_BlendEnd_TimerMS(c, 2.5f, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Acq2_BlendEnd_TimerMS(2.5f, 50);
     }},
    {"SaveConfigFile",
     [](QorZELTCamera* c) {
         // Both sides use the same path because a message that contained it would be compared too;
         // the second save may therefore meet the file written by the first.
         const std::string path = ::testing::TempDir() + "c_api_config.ini";
         return QorZELT_Save_ConfigFile(c, path.c_str(), 50);
     },
     [](QorZELTCamera& c) {
         const std::string path = ::testing::TempDir() + "c_api_config.ini";
         return c.QorZELT_Save_ConfigFile(path.c_str(), 50);
     }},
    {"LoadMissingConfigFile",
     [](QorZELTCamera* c) {
         // The file is expected not to exist, so the way the failure is reported is compared, not
         // a load.
         return QorZELT_Load_ConfigFile(c, "/nonexistent/c_api.ini", 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Load_ConfigFile("/nonexistent/c_api.ini", 50);
     }},
    {"SetDarkTarget",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Correct_Dark_TarVal(c, 0x30, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Correct_Dark_TarVal(0x30, 50);
     }},
    {"GetGamma",
     [](QorZELTCamera* c) {
         float value = 0;
         return QorZELT_Get_Gamma_Config(c, &value, 50);
     },
     [](QorZELTCamera& c) {
         float value = 0;
         return c.QorZELT_Get_Gamma_Config(&value, 50);
     }},
    {"SetGlobalGain",
     [](QorZELTCamera* c) {
         return QorZELT_Set_Global_User_DGain(c, 1.25, 50);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Set_Global_User_DGain(1.25, 50);
     }},
    {"CalibrateWhileStopped",
     [](QorZELTCamera* c) {
         return QorZELT_Calibrate_Camera(c, 128, 20, 0, 200, 0);
     },
     [](QorZELTCamera& c) {
         return c.QorZELT_Calibrate_Camera(128, 20, 0, 200, 0);
     }},
    {"SetSensorDgain",
     [](QorZELTCamera* c) {
         const std::vector<float> flat(3 * kMaxSensors, 1.5f);
         // The 108 values are read as 3 rows of 36, the flat form of the 3 lists of 36 that the
         // method gets.
         return QorZELT_Set_Sensor_Dgain(c, flat.data(), 3, kMaxSensors);
     },
     [](QorZELTCamera& c) {
         const std::vector<float> flat(3 * kMaxSensors, 1.5f);
         return c.QorZELT_Set_Sensor_Dgain(SensorLists(3, std::vector<float>(kMaxSensors, 1.5f)));
     }},
    {"GetSensorOffsetStation2",
     [](QorZELTCamera* c) {
         std::vector<float> values(kMaxSensors);
         SensorLists lists;
         // The C function asks for station 2 alone, while the method reads the lists of all
         // stations. Equal traffic thus means that the C function reads them all as well and picks
         // one list out.
         return QorZELT_Get_Sensor_Offset(c, values.data(), kMaxSensors, 2);
     },
     [](QorZELTCamera& c) {
         std::vector<float> values(kMaxSensors);
         SensorLists lists;
         return c.QorZELT_Get_Sensor_Offset(lists);
     }},
};

// The last argument names each test after its row, for example
// Families/CApiEquivalence.TheCFunctionDoesWhatItsMethodDoes/DevInfo, so a failure shows at once
// which function differs.
INSTANTIATE_TEST_SUITE_P(Families, CApiEquivalence, ::testing::ValuesIn(kEquivalenceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The records as the C compiler lays them out are the records the library was built with.
TEST(CApiLayout, TheCProgramSeesTheRecordsOfTheLibrary) {
    // Runs a separate C program, which prints its own offsets and sizes; the quoting keeps a path
    // with spaces one argument.
    const e2e::CommandResult result =
        e2e::runCommand(e2e::shellQuote(QORZELT_C_PROGRAM) + " layout");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::ostringstream expected;
    const auto size = [&](const char* name, std::size_t value) {
        expected << name << ' ' << value << '\n';
    };
// The macro's parameters become text and the neighbouring literals are joined:
// QZ_LAYOUT(QorZELT_DeviceInfo, PortCount) would add the line "QorZELT_DeviceInfo.PortCount" with
// that field's offset. The included list expands inside this function, so size and expected must
// be in scope here.
#define QZ_LAYOUT(record, field) size(#record "." #field, offsetof(record, field));
// The size is needed beside the offsets because padding after the last field changes no offset.
#define QZ_SIZE(type) size(#type, sizeof(type));
#include "layout_items.h"
#undef QZ_LAYOUT
#undef QZ_SIZE
    EXPECT_EQ(result.output, expected.str());
}

}  // namespace
}  // namespace qorzelt::test
