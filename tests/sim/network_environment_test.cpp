// QORZELT_SIM: read once at first use; set, unset, invalid and missing files. Every case runs in
// its own process (and working directory), so the first use below is a real first use.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/network.h"

namespace {

// Points QORZELT_SIM at files in the working directory and checks the network built from them and
// what is printed to stderr. A test writes its file, sets the variable and then triggers the
// build, either by the first call of network() or by an explicit reset from the environment. The
// order matters, because the variable is read at that moment and not later. Valid input must print
// nothing; bad input must print one line and leave no devices.
constexpr char kTwoDevices[] = R"({
  "delivery": "fast",
  "devices": [
    { "model": "QOR-ZELT-1590-10GM-AA", "serial": "QZ159000001", "stations": 2, "link": "gige",
      "pattern": "ramp", "first_line_id": 4294967290,
      "lose_line_every": 0, "frame_lost_every": 0, "remove_after_frames": 0 },
    { "serial": "QZ159000002", "stations": 1 }
  ] })";

// The stream is a temporary, so the file is flushed and closed when the statement ends, before
// anything reads it.
void writeFile(const char* name, const std::string& text) {
    std::ofstream(name) << text;
}

class SimEnvironment : public ::testing::Test {
protected:
    // The variable and the network belong to the whole process, so both are put back even when a
    // test stops at a failed ASSERT.
    void TearDown() override {
        unsetenv("QORZELT_SIM");
        qorzelt_sim::resetNetwork({});
    }

    // The stderr output of building the network from the environment now.
    static std::string reload() {
        // Googletest allows one stderr capture at a time, so each capture must be fetched before
        // the next one starts.
        testing::internal::CaptureStderr();
        qorzelt_sim::resetNetworkFromEnvironment();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(SimEnvironment, ReadOnceAtFirstUse) {
    writeFile("net.json", kTwoDevices);
    setenv("QORZELT_SIM", "net.json", 1);
    // The first use in this process. A call before setenv would have built the network without the
    // file.
    qorzelt_sim::Network& net = qorzelt_sim::network();
    ASSERT_EQ(net.deviceCount(), 2u);
    EXPECT_EQ(net.delivery(), qorzelt_sim::Delivery::Fast);
    EXPECT_EQ(net.device(0).serial(), "QZ159000001");
    EXPECT_EQ(net.device(0).lines().firstLineId(), 4294967290u);
    // Two stations plus one; the second device names no link and so counts as GigE.
    EXPECT_EQ(net.gigeStationCount(), 3u);

    unsetenv("QORZELT_SIM");
    // The same address shows that the network was neither rebuilt nor replaced.
    EXPECT_EQ(&qorzelt_sim::network(), &net);
    EXPECT_EQ(qorzelt_sim::network().deviceCount(), 2u) << "the variable is not read again";
}

TEST_F(SimEnvironment, UnsetGivesTheDefaultNetwork) {
    unsetenv("QORZELT_SIM");
    // An unset variable is a normal case, not an error, so nothing may be printed.
    EXPECT_EQ(reload(), "");
    qorzelt_sim::Network& net = qorzelt_sim::network();
    ASSERT_EQ(net.deviceCount(), 1u);
    const qorzelt_sim::Device& d = net.device(0);
    EXPECT_EQ(d.modelName(), "QOR-ZELT-1590-10GM-AA");
    EXPECT_EQ(d.serial(), "QZ000000001");
    EXPECT_EQ(d.stationCount(), 3);
    EXPECT_EQ(d.link(), qorzelt_sim::Link::GigE);
    EXPECT_EQ(d.pattern(), qorzelt_sim::Pattern::Ramp);
    EXPECT_EQ(net.delivery(), qorzelt_sim::Delivery::LinePeriod);
}

TEST_F(SimEnvironment, ValidFileGivesItsNetwork) {
    writeFile("net.json", kTwoDevices);
    setenv("QORZELT_SIM", "net.json", 1);
    EXPECT_EQ(reload(), "");
    EXPECT_EQ(qorzelt_sim::network().deviceCount(), 2u);
    EXPECT_EQ(qorzelt_sim::network().device(1).stationCount(), 1);
}

// A file with no "devices" is the default device with the file's delivery.
TEST_F(SimEnvironment, FileWithoutDevicesGivesTheDefaultDevice) {
    writeFile("fast.json", R"({ "delivery": "fast" })");
    setenv("QORZELT_SIM", "fast.json", 1);
    EXPECT_EQ(reload(), "");
    qorzelt_sim::Network& net = qorzelt_sim::network();
    ASSERT_EQ(net.deviceCount(), 1u);
    EXPECT_EQ(net.device(0).modelName(), "QOR-ZELT-1590-10GM-AA");
    EXPECT_EQ(net.device(0).stationCount(), 3);
    EXPECT_EQ(net.delivery(), qorzelt_sim::Delivery::Fast);
}

// A path that names a folder (or a file that cannot be read) is reported like an invalid file,
// and the library still initialises on the empty network.
TEST_F(SimEnvironment, FolderOrUnreadableFileIsReportedAndInitializeSucceeds) {
    struct Case {
        std::string path;
        const char* reason;
    };
    std::filesystem::create_directory("a-folder");
    std::vector<Case> cases = {{"a-folder", "folder"}, {"a-folder/", "folder"},
                               {"missing.json", "No such file"}};
    if (geteuid() != 0) {  // root reads whatever the mode says
        // The content is valid, so the missing permission alone can explain the failure.
        writeFile("locked.json", kTwoDevices);
        std::filesystem::permissions("locked.json", std::filesystem::perms::none);
        cases.push_back({"locked.json", "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("QORZELT_SIM", c.path.c_str(), 1);
        // The capture also spans QorZELT_Initialize, so a second message printed during
        // initialisation would break the one-line check.
        testing::internal::CaptureStderr();
        qorzelt_sim::resetNetworkFromEnvironment();
        EXPECT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
        EXPECT_NE(err.find(c.path), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        auto list = std::make_unique<QorZELT_DeviceInfoList>();
        EXPECT_EQ(QorZELTCamera::QorZELT_FindDevice(list.get()), QOR_NO_DEVICE);
        // Closes the QorZELT_Initialize of this pass, so the next path starts from an
        // uninitialised library.
        EXPECT_EQ(QorZELTCamera::QorZELT_Terminate(), QOR_SUCCESS);
    }
}

TEST_F(SimEnvironment, InvalidOrMissingFileGivesAnEmptyNetworkAndOneLine) {
    writeFile("unknown-key.json", R"({ "devices": [ { "serial": "QZ1", "colour": "red" } ] })");
    writeFile("out-of-range.json", R"({ "devices": [ { "stations": 9 } ] })");
    writeFile("broken.json", R"({ "devices": [ )");
    // The first three files exist but are rejected for their content; the last one is not written
    // by this test.
    for (const char* file : {"unknown-key.json", "out-of-range.json", "broken.json", "missing.json"}) {
        SCOPED_TRACE(file);
        setenv("QORZELT_SIM", file, 1);
        const std::string err = reload();
        EXPECT_EQ(qorzelt_sim::network().deviceCount(), 0u) << "never the default network";
        // Must come before the newline check: on an empty string find() gives npos and size() - 1
        // wraps to the same value, so that check would pass.
        ASSERT_FALSE(err.empty());
        // The first newline has to be the last character, which rules out a second line and a
        // missing line end.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
        EXPECT_NE(err.find(file), std::string::npos) << err;
    }
}

}  // namespace
