// The identity texts as discovery reads them from an open camera, and the simulated identity
// block they come from.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/discovery/discovery_rig.h"
#include "qorzelt_sim/identity.h"
#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test {
namespace {

using namespace std::string_literals;

// One station whose camera is open for the readers.
class IdentityTextTest : public DiscoveryTest {
protected:
    // The base fixture is set up first, since the station is added to it. The failed-open
    // assertion is fatal, so a test body runs only with an open camera.
    void SetUp() override {
        DiscoveryTest::SetUp();
        station_ = &addStation({"QZ1590000011", 1, 1});
        ASSERT_EQ(CamDevOpen(0, CAM_ACCESS_EXCLUSIVE, &camera_), CAM_OK);
    }
    // Undoes SetUp in reverse order: the handle is closed before the base fixture goes.
    void TearDown() override {
        CamDevClose(camera_);
        DiscoveryTest::TearDown();
    }

    qorzelt_sim::Station& station() { return *station_; }
    CamHandle camera() const { return camera_; }

    // Runs one reader on a field that starts out full of 'x' and returns the text it left. The
    // reader must write the field itself, even for an empty result.
    template <typename Reader>
    std::string read(Reader reader) {
        TextField field;
        std::memset(field, 'x', sizeof field);
        reader(camera_, field);
        // The byte was 'x' before the call, so this holds only if the reader wrote a zero there.
        // With the 32-character model case, the field needs at least 33 bytes.
        EXPECT_EQ(field[sizeof field - 1], '\0');
        return text(field);
    }

private:
    qorzelt_sim::Station* station_ = nullptr;
    // Null until SetUp opens it. GoogleTest calls TearDown even after a fatal failure in SetUp, so
    // the value must be defined by then.
    CamHandle camera_ = nullptr;
};

struct TextCase {
    std::string name;
    // A std::string, so that zero bytes can stand in the middle.
    std::string raw;       // bytes in the identity block
    std::string expected;  // text read
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; failures then show the case name.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ModelText : public IdentityTextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ModelText, IsCleanedAndNamedInFull) {
    // The bytes change after the camera was opened, so a model text remembered from the opening
    // would fail the other cases.
    qorzelt_sim::setModelBytes(station(), GetParam().raw);
    EXPECT_EQ(read(ReadDevTypeStr), GetParam().expected);
}

// A zero byte drops out alone here: in the word "M\0-A" the "-A" stays, and a word of four zeros
// does not end the text. The s suffix keeps embedded zeros, which a plain literal would be cut at.
// The literal is split after \xFF because the hex escape would otherwise take in the digits "10".
INSTANTIATE_TEST_SUITE_P(
    Discovery, ModelText,
    ::testing::Values(
        TextCase{"AsReported", "QOR-ZELT-1590-10GM-AA", "QOR-ZELT-1590-10GM-AA"},
        TextCase{"BlanksHashesFFAndNuls", "Q#OR-ZE LT-1590-\xFF" "10GM\0-AA "s,
                 "QOR-ZELT-1590-10GM-AA"},
        TextCase{"ZeroWordAddsNothing", "QOR-ZELT\0\0\0\0-1590-10GM-AA"s,
                 "QOR-ZELT-1590-10GM-AA"},
        TextCase{"ShortCatalogueName", "CIS-1590-10GM-AA", "QOR-ZELT-1590-10GM-AA"},
        TextCase{"LongestBlockKept", std::string(32, 'M'), std::string(32, 'M')},
        TextCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

class SerialText : public IdentityTextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SerialText, KeepsBlanksAndIsCutAtZeroBytes) {
    qorzelt_sim::setSerialBytes(station(), GetParam().raw);
    EXPECT_EQ(read(ReadDevSN), GetParam().expected);
}

// Unlike in the model text, a zero byte drops the rest of its four-byte word, but later words
// still count: "QZ 1", "5", "90" and "0001" join to "QZ 15900001".
INSTANTIATE_TEST_SUITE_P(
    Discovery, SerialText,
    ::testing::Values(TextCase{"AsReported", "QZ1590000011", "QZ1590000011"},
                      // words "QZ 1", "5\0AB", "#90\xFF", "0001"
                      TextCase{"BlanksKeptHashesAndFFRemoved", "QZ 15\0AB#90\xFF" "0001"s,
                               "QZ 15900001"},
                      TextCase{"FullSixteen", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"}),
    [](const auto& info) { return info.param.name; });

TEST_F(IdentityTextTest, LockedBlockReadsNothing) {
    // The failure is permanent, so it covers both readers below. Each must still overwrite the 'x'
    // filling to give an empty text.
    station().registers().failWrites(qorzelt_sim::kIdentityUnlockRegister,
                                     qorzelt_sim::RegisterFile::kAlways);
    EXPECT_EQ(read(ReadDevTypeStr), "");
    EXPECT_EQ(read(ReadDevSN), "");
}

// The version and date texts: two words each, the second of which may fail to read.
struct WordsCase {
    std::string name;
    // The field is passed by reference to the array, so its size stays part of the type.
    void (*reader)(CamHandle, TextField&);
    std::uint32_t firstRegister;
    std::uint32_t secondRegister;
    std::uint32_t first;
    std::uint32_t second;
    bool secondFails;
    std::string expected;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class WordsText : public IdentityTextTest, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(WordsText, ShowsTheWordsAsTheFieldWantsThem) {
    const WordsCase& c = GetParam();
    station().registers().poke(c.firstRegister, c.first);
    station().registers().poke(c.secondRegister, c.second);
    // The register already holds its nonzero value, so a 0 in the text can only come from the
    // failed read: 46 becomes "1f3a_0".
    if (c.secondFails) station().registers().failReads(c.secondRegister);
    EXPECT_EQ(read(c.reader), c.expected);
}

constexpr std::uint32_t kVersion = qorzelt_sim::kFirmwareVersionRegister;
constexpr std::uint32_t kBuild = qorzelt_sim::kFirmwareBuildRegister;
constexpr std::uint32_t kDate = qorzelt_sim::kFirmwareDateRegister;
constexpr std::uint32_t kTime = qorzelt_sim::kFirmwareTimeRegister;

// Date and time digits are read straight from the hex form: 0x20240305 gives 2024, 3 and 5. In
// 0x00231059 the hour is 23 and the minute 59, while the 10 between them is skipped.
INSTANTIATE_TEST_SUITE_P(
    Discovery, WordsText,
    ::testing::Values(
        WordsCase{"VersionHexThenDecimal", ReadSoftVersion, kVersion, kBuild, 0x1F3A, 46, false,
                  "1f3a_46"},
        WordsCase{"VersionWidest", ReadSoftVersion, kVersion, kBuild, 0xFFFFFFFF, 4294967295u,
                  false, "ffffffff_4294967295"},
        WordsCase{"VersionFailedReadIsZero", ReadSoftVersion, kVersion, kBuild, 0x1F3A, 46, true,
                  "1f3a_0"},
        WordsCase{"DateLeadingZerosDropped", ReadVerDate, kDate, kTime, 0x20240305, 0x00090007,
                  false, "2024-3-5 9:7"},
        // bits 15-8 of the time word are not used
        WordsCase{"DateTwoDigitFields", ReadVerDate, kDate, kTime, 0x19991031, 0x00231059, false,
                  "1999-10-31 23:59"},
        WordsCase{"DateFailedReadIsZero", ReadVerDate, kDate, kTime, 0x20240305, 0x00090007, true,
                  "2024-3-5 0:0"}),
    [](const auto& info) { return info.param.name; });

// Every model of the simulation's catalogue reports its own model string and serial, whatever
// the default model is.
TEST_F(DiscoveryTest, EveryCatalogueModelReportsItsOwnIdentity) {
    const std::vector<qorzelt_sim::ModelDescription> models = qorzelt_sim::builtInModels();
    // With an empty catalogue both loops would pass without checking anything.
    ASSERT_FALSE(models.empty());
    for (std::size_t m = 0; m < models.size(); ++m) {
        qorzelt_sim::DeviceConfig config;
        config.model = models[m].model;
        config.serial = "CAT" + std::to_string(m);
        // One station per device keeps the open index equal to the catalogue position, which the
        // second loop relies on. The numbered serial shows up a mix-up between devices.
        config.stations = 1;
        addDevice(config);
    }
    for (std::size_t m = 0; m < models.size(); ++m) {
        SCOPED_TRACE(models[m].model);
        CamHandle camera = nullptr;
        ASSERT_EQ(CamDevOpen(static_cast<std::uint32_t>(m), CAM_ACCESS_EXCLUSIVE, &camera), CAM_OK);
        TextField model{};
        TextField serial{};
        ReadDevTypeStr(camera, model);
        ReadDevSN(camera, serial);
        // Closed before the comparisons, so a mismatch leaves no camera open for the next round.
        CamDevClose(camera);
        // Longer names are compared by their first 32 characters only.
        EXPECT_EQ(text(model), models[m].model.substr(0, 32));
        EXPECT_EQ(text(serial), "CAT" + std::to_string(m));
    }
}

// The simulated block on its own: locked it reads 0 and is never writable; the unlock word in
// the register opens it, on either link.
TEST_F(DiscoveryTest, SimulatedIdentityBlockAnswersOnlyWhileUnlocked) {
    qorzelt_sim::DeviceConfig config;
    config.stations = 2;
    config.serial = "QZ2";
    config.link = qorzelt_sim::Link::CameraLink;
    qorzelt_sim::Station& station = addDevice(config).station(2);
    const auto word = [&](std::uint32_t address) {
        // A nonzero start, so that a read which succeeds without storing a value is not taken for
        // the 0 of a locked block.
        std::uint32_t value = 0xDEAD;
        EXPECT_TRUE(station.readRegister(address, value));
        return value;
    };

    EXPECT_EQ(word(qorzelt_sim::kModelStringRegister), 0u);
    EXPECT_EQ(word(qorzelt_sim::kStationPortsRegister), 0u);
    // Locked reads succeed and give 0, whereas a write is refused outright.
    EXPECT_FALSE(station.writeRegister(qorzelt_sim::kSerialNumberRegister, 1));

    ASSERT_TRUE(station.writeRegister(qorzelt_sim::kIdentityUnlockRegister,
                                      qorzelt_sim::kIdentityUnlockWord));
    EXPECT_EQ(word(qorzelt_sim::kIdentityUnlockRegister), qorzelt_sim::kIdentityUnlockWord);
    // The first character sits in the lowest byte: 0x51 'Q', 0x4F 'O', 0x52 'R', 0x2D '-'. The
    // three-character serial below leaves its top byte zero.
    EXPECT_EQ(word(qorzelt_sim::kModelStringRegister), 0x2D524F51u);  // "QOR-"
    EXPECT_EQ(word(qorzelt_sim::kSerialNumberRegister), 0x00325A51u);  // "QZ2"
    EXPECT_EQ(word(qorzelt_sim::kStationPortsRegister), 0x00020002u);
    // Unlocking opens the block for reading only; the next read shows that the refused write
    // changed nothing.
    EXPECT_FALSE(station.writeRegister(qorzelt_sim::kStationPortsRegister, 1));
    EXPECT_EQ(word(qorzelt_sim::kStationPortsRegister), 0x00020002u);

    // Writing 0 locks the block again, so the serial that has just read 0x00325A51 reads 0.
    ASSERT_TRUE(station.writeRegister(qorzelt_sim::kIdentityUnlockRegister, 0));
    EXPECT_EQ(word(qorzelt_sim::kSerialNumberRegister), 0u);
}

}  // namespace
}  // namespace qorzelt::test
