// Network configurations from JSON: every fixed key, the defaults, and the rejections.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/network_config.h"
#include "sim/expect_device_config.h"

namespace {

using qorzelt::test::expectDevice;
using qorzelt_sim::Delivery;
using qorzelt_sim::Link;
using qorzelt_sim::NetworkConfig;
using qorzelt_sim::Pattern;

// Parses JSON text into network configurations and compares the result with expected devices, or
// the error text with an expected reason. Tests of valid input go through parseOrFail(), which
// records a failure with the parser's reason and then returns a default configuration instead of
// stopping the test. Callers therefore assert the number of devices before they index into the
// list. Tests of rejected input call the parser directly, because there the missing result is what
// they want.
NetworkConfig parseOrFail(const std::string& json) {
    std::string error;
    auto config = qorzelt_sim::parseNetworkConfig(json, &error);
    EXPECT_TRUE(config.has_value()) << error;
    return config.value_or(NetworkConfig{});
}

TEST(NetworkConfig, EveryKeyIsRead) {
    const NetworkConfig c = parseOrFail(R"({
        "delivery": "fast",
        "devices": [
          { "model": "QOR-ZELT-1590-10GM-AA", "serial": "QZ159000001", "stations": 2,
            "link": "gige", "pattern": "flat", "height": 1024, "first_line_id": 4294967295,
            "lose_line_every": 7, "frame_lost_every": 3, "remove_after_frames": 9,
            "scene": "lambert" },
          { "link": "cameralink", "stations": 1 }
        ] })");
    EXPECT_EQ(c.delivery, Delivery::Fast);
    ASSERT_EQ(c.devices.size(), 2u);
    // Starts from the defaults and sets what the JSON changes. The model and link given there
    // equal the defaults, so they need no line here.
    qorzelt_sim::DeviceConfig want;
    want.serial = "QZ159000001";
    want.stations = 2;
    want.pattern = Pattern::Flat;
    want.height = 1024;
    // The largest identifier that fits 32 bits; one more, 4294967296, is among the rejected values
    // further down.
    want.firstLineId = 4294967295u;
    want.loseLineEvery = 7;
    want.frameLostEvery = 3;
    want.removeAfterFrames = 9;
    want.scene = qorzelt_sim::Scene::Lambert;
    expectDevice(c.devices[0], want);
    EXPECT_EQ(c.devices[1].link, Link::CameraLink);
    // The default serial follows the device's place in the list: the second device gets number 2
    // although the first one brought its own serial.
    EXPECT_EQ(c.devices[1].serial, "QZ000000002") << "serials default per device";
}

TEST(NetworkConfig, MissingKeysTakeTheirDefaults) {
    const NetworkConfig c = parseOrFail(R"({ "devices": [ {} ] })");
    EXPECT_EQ(c.delivery, Delivery::LinePeriod);
    // An empty object still counts as a device.
    ASSERT_EQ(c.devices.size(), 1u);
    // The defaults of the C++ configuration: model, "QZ000000001", 3 GigE stations, ramp,
    // 64 lines, 1.
    expectDevice(c.devices[0], qorzelt_sim::DeviceConfig{});
    EXPECT_EQ(c.devices[0].height, 64u);

    // A list that is present but empty means no devices, whereas leaving the key out gives the
    // default device.
    EXPECT_TRUE(parseOrFail(R"({ "devices": [] })").devices.empty()) << "an empty network";
}

// Without "devices" the file describes the default device with its other settings.
TEST(NetworkConfig, WithoutDevicesTheDefaultDeviceTakesTheFilesSettings) {
    const qorzelt_sim::DeviceConfig defaultDevice = qorzelt_sim::defaultNetworkConfig().devices.at(0);
    // The third text spells out the default delivery, so all three must yield the same device
    // whether or not a setting is given.
    for (const char* json : {"{}", R"({ "delivery": "fast" })", R"({ "delivery": "line-period" })"}) {
        SCOPED_TRACE(json);
        const NetworkConfig c = parseOrFail(json);
        ASSERT_EQ(c.devices.size(), 1u);
        expectDevice(c.devices[0], defaultDevice);
    }
    EXPECT_EQ(parseOrFail(R"({ "delivery": "fast" })").delivery, Delivery::Fast);
    EXPECT_EQ(parseOrFail("{}").delivery, Delivery::LinePeriod);
}

// A short catalogue name is a model of its own: kept as given, with every station of the full
// model it stands for ("CIS-395-10GM-CB" stands for the CC model, one station).
TEST(NetworkConfig, ShortCatalogueNamesAreModels) {
    const NetworkConfig c = parseOrFail(R"({ "devices": [ { "model": "CIS-1380-10GM-AA1" },
                                                          { "model": "CIS-395-10GM-CB" } ] })");
    ASSERT_EQ(c.devices.size(), 2u);
    EXPECT_EQ(c.devices[0].model, "CIS-1380-10GM-AA1");
    // No station count is given, so 4 comes from the model and not from the configuration's
    // default of 3.
    EXPECT_EQ(c.devices[0].stations, 4);
    EXPECT_EQ(c.devices[1].model, "CIS-395-10GM-CB");
    EXPECT_EQ(c.devices[1].stations, 1);
}

TEST(NetworkConfig, WithoutStationsADeviceHasEveryStationOfItsModel) {
    const NetworkConfig c = parseOrFail(R"({ "devices": [ { "model": "QOR-VRD-355-10GM-9L" } ] })");
    ASSERT_EQ(c.devices.size(), 1u);
    // The model's 2 stations replace the default of 3 here as well, this time for a full model
    // name.
    EXPECT_EQ(c.devices[0].stations, 2);
}

TEST(NetworkConfig, InvalidFilesAreRejectedWithAReason) {
    struct Case {
        const char* json;
        const char* reasonPart;
    };
    // Each row pairs a text with a fragment its error must contain, which leaves the exact wording
    // free. Near misses matter: 4 stations pass the key's own range but fail on the model's
    // widths, while 0 and 5 are refused with a reason that names the key. The long serial has 17
    // characters. A lose_line_every of 1 would skip every identifier, so it is refused too.
    const std::vector<Case> cases = {
        {R"({ "delivery": "fast", "device": [] })", "unknown key"},
        {R"({ "devices": [ { "serial_number": "QZ1" } ] })", "unknown key"},
        {R"({ "delivery": "slow" })", "delivery"},
        {R"({ "delivery": 1 })", "delivery"},
        {R"({ "devices": {} })", "array"},
        {R"({ "devices": [ 3 ] })", "object"},
        {R"({ "devices": [ { "stations": 0 } ] })", "stations"},
        {R"({ "devices": [ { "stations": 5 } ] })", "stations"},
        {R"({ "devices": [ { "stations": 4 } ] })", "widths"},  // the model has three stations
        {R"({ "devices": [ { "stations": 2.5 } ] })", "whole number"},
        {R"({ "devices": [ { "stations": "3" } ] })", "whole number"},
        {R"({ "devices": [ { "link": "usb" } ] })", "link"},
        {R"({ "devices": [ { "pattern": "noise" } ] })", "pattern"},
        {R"({ "devices": [ { "scene": "sphere" } ] })", "scene"},
        {R"({ "devices": [ { "first_line_id": -1 } ] })", "out of range"},
        {R"({ "devices": [ { "first_line_id": 4294967296 } ] })", "out of range"},
        {R"({ "devices": [ { "remove_after_frames": -3 } ] })", "out of range"},
        {R"({ "devices": [ { "height": 65537 } ] })", "out of range"},
        {R"({ "devices": [ { "height": -1 } ] })", "out of range"},
        {R"({ "devices": [ { "model": "CIS-170-10GM-AA" } ] })", "unknown model"},  // no short name
        {R"({ "devices": [ { "lose_line_every": 1 } ] })", "lose_line_every"},
        {R"({ "devices": [ { "serial": "" } ] })", "serial"},
        {R"({ "devices": [ { "serial": "QZ12345678901234X" } ] })", "serial"},
        {R"({ "devices": [ { "model": "QOR-NOTHING" } ] })", "unknown model"},
        {R"([ 1, 2 ])", "object"},
        {R"({ "devices": [ )", "JSON"},
        {"", "JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Declared inside the loop, so a reason left by an earlier row cannot satisfy a later one.
        std::string error;
        // The result must be empty as well: an error text beside a usable configuration would not
        // count as a rejection.
        EXPECT_FALSE(qorzelt_sim::parseNetworkConfig(c.json, &error).has_value());
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

}  // namespace
