// The access check of the advanced register access against the hash setting: the factory
// default, a hash of the operator's own, malformed settings, a published PBKDF2-HMAC-SHA256
// vector, and a built library that holds no copy of the default code.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "interface/qor_zelt_access_code.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "qorzelt/qorzelt_camera.h"

namespace qorzelt::test {
namespace {

constexpr const char* kDefaultCode = "qz-factory-code-4b7e19d2a05c83f6";
// PBKDF2-HMAC-SHA256 of "my own code", salt 00112233445566778899aabbccddeeff, 1000 iterations.
constexpr const char* kOwnCode = "my own code";
constexpr const char* kOwnHash =
    "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$"
    "bb89a98769da6ce193947ed7e2c411d19590830c8d3229ffb413b37e614525ad";

// Clears the setting for one test (a test may set it) and puts the earlier state back afterwards.
class AccessCodeTest : public ::testing::Test {
protected:
    void SetUp() override { QorZELTCamera camera; }  // creates the loggers
    static void set(const std::string& value) { ::setenv(kAccessCodeHashSetting, value.c_str(), 1); }

    ScopedEnv cleared_{kAccessCodeHashSetting, std::nullopt};
};

TEST_F(AccessCodeTest, UnsetTheFactoryDefaultPasses) {
    EXPECT_TRUE(accessCodeMatches(kDefaultCode));
    for (const char* wrong : {"", "qz-factory-code-4b7e19d2a05c83f", "qz-factory-code-4b7e19d2a05c83f6 ",
                              "QZ-FACTORY-CODE-4B7E19D2A05C83F6"}) {
        EXPECT_FALSE(accessCodeMatches(wrong)) << '"' << wrong << '"';
    }
    EXPECT_FALSE(accessCodeMatches(nullptr));
}

TEST_F(AccessCodeTest, OwnHashReplacesTheDefault) {
    set(kOwnHash);
    EXPECT_TRUE(accessCodeMatches(kOwnCode));
    EXPECT_FALSE(accessCodeMatches(kDefaultCode));
    EXPECT_FALSE(accessCodeMatches("my own cod"));
}

TEST_F(AccessCodeTest, PublishedVectorMatches) {
    // RFC 7914, section 11: P = "passwd", S = "salt", c = 1, dkLen = 64.
    set("pbkdf2-sha256$1$73616c74$"
        "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
        "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_TRUE(accessCodeMatches("passwd"));
    EXPECT_FALSE(accessCodeMatches("Passwd"));
}

TEST_F(AccessCodeTest, MalformedSettingRefusesEveryCodeAndSaysSoOnce) {
    const std::string salt = "00112233445566778899aabbccddeeff";
    const std::string hash(64, 'a');
    const std::string cases[] = {
        "",
        "garbage",
        "pbkdf2-sha1$1000$" + salt + "$" + hash,          // another scheme
        "pbkdf2-sha256$0$" + salt + "$" + hash,           // no iterations
        "pbkdf2-sha256$10000001$" + salt + "$" + hash,    // too many
        "pbkdf2-sha256$-5$" + salt + "$" + hash,
        "pbkdf2-sha256$1000x$" + salt + "$" + hash,
        "pbkdf2-sha256$1000$$" + hash,                    // no salt
        "pbkdf2-sha256$1000$0g$" + hash,                  // not hex
        "pbkdf2-sha256$1000$" + salt + "$abc",            // odd length
        "pbkdf2-sha256$1000$" + salt + "$" + std::string(30, 'a'),   // 15 bytes
        "pbkdf2-sha256$1000$" + salt + "$" + std::string(130, 'a'),  // 65 bytes
        "pbkdf2-sha256$1000$" + salt + "$" + hash + "$",
        std::string(kOwnHash) + " ",
    };
    for (const auto& setting : cases) {
        SCOPED_TRACE(setting);
        set(setting);
        LogCapture log;
        EXPECT_FALSE(accessCodeMatches(kDefaultCode));
        EXPECT_FALSE(accessCodeMatches(kOwnCode));
        const auto lines = log.newLines();
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].level, "error");
        EXPECT_EQ(lines[0].message,
                  "The setting QORZELT_ACCESS_CODE_HASH is malformed; every access code is refused");
    }
}

TEST_F(AccessCodeTest, BuiltLibraryHoldsNoCopyOfTheDefaultCode) {
    std::ifstream file(QORZELT_LIBRARY_FILE, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file) << QORZELT_LIBRARY_FILE;
    std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    ASSERT_TRUE(file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    ASSERT_GT(bytes.size(), 100000U);
    EXPECT_EQ(bytes.find(kDefaultCode), std::string::npos);
    // Nor in pieces of it that would rebuild it.
    EXPECT_EQ(bytes.find(std::string(kDefaultCode).substr(16)), std::string::npos);
    // The default hash is what the library holds instead.
    EXPECT_NE(bytes.find(std::string(kDefaultAccessCodeHash.substr(20, 32))), std::string::npos);
}

}  // namespace
}  // namespace qorzelt::test
