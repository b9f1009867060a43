// The folder of the board configuration files: the user's own directory chosen from the
// environment, made with its parents and mode 0700; a folder that cannot be made is reported and
// passed; a planted link or another user's folder or file is refused with one error line and
// nothing is written through it, while the height is set all the same.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_board_config_dir.h"
#include "driver/station/station_rig.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
namespace sim = qorzelt_sim;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::LogCapture;
using qorzelt::test::RigLink;
using qorzelt::test::RigOptions;
using qorzelt::test::ScopedEnv;
using qorzelt::test::StationRig;

constexpr uid_t kOtherUser = 12345;

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file below a folder (links not followed) with its content.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (fs::symlink_status(path).type() == fs::file_type::regular) {
            files.emplace(path.string(), fileText(path));
        }
    }
    return files;
}

// Sets a height on station 1 of a fresh rig; gives the error lines it logged.
std::vector<std::string> setHeightAndCollectErrors() {
    StationRig rig(RigLink::GigE, RigOptions{.dpiIndex = sim::kDpi300});
    LogCapture logs;
    EXPECT_EQ(rig.op().Op_QorZELT_Set_Img_TransHeight(512, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.op().m_height, 512) << "the height does not depend on the file";
    std::vector<std::string> errors;
    for (const auto& line : logs.newLines()) {
        if (line.level == "error") errors.push_back(line.message);
    }
    return errors;
}

struct FolderCase {
    const char* name;
    std::optional<std::string> runtimeDir;  // relative to a folder of the case's own
    std::optional<std::string> tmpdir;
    const char* folder;                     // the expected folder, relative likewise
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class ChosenFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ChosenFolder, IsTheUsersOwnAndMadeWithMode0700) {
    const FolderCase& c = GetParam();
    const fs::path here = fs::current_path() / c.name;  // the cases may share a process
    const auto absolute = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
        if (!v || v->empty()) return v;
        return (here / *v).string();
    };
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", absolute(c.runtimeDir));
    const ScopedEnv tmpdir("TMPDIR", absolute(c.tmpdir));
    const fs::path folder = here / c.folder;
    EXPECT_EQ(Operator::GetBoardConfigDir(), folder.string());

    EXPECT_EQ(setHeightAndCollectErrors(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file(folder / "Default1.vlcf"));
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The folders are made with their missing parents ("not/yet").
INSTANTIATE_TEST_SUITE_P(
    Environments, ChosenFolder,
    ::testing::Values(FolderCase{"runtimeDirFirst", "run/user", "tmp", "run/user/config"},
                      FolderCase{"thenTmpdir", std::nullopt, "not/yet", "not/yet/config"},
                      FolderCase{"emptyRuntimeDirIsUnset", "", "tmp", "tmp/config"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without either variable the folder is the user's own below /tmp, not a shared /tmp/config.
TEST(BoardConfigFolder, FallsBackToAPerUserFolderInTmp) {
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmpdir("TMPDIR", std::nullopt);
    EXPECT_EQ(Operator::GetBoardConfigDir(),
              "/tmp/qorzelt-" + std::to_string(::geteuid()) + "/config");
}

// A folder that cannot be made is reported on standard error; the height is set all the same.
TEST(BoardConfigFolder, FolderThatCannotBeMadeIsReportedAndPassed) {
    const fs::path blocker = fs::current_path() / "a-file";
    std::ofstream(blocker) << "not a folder";
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmpdir("TMPDIR", blocker.string());

    StationRig rig(RigLink::GigE, RigOptions{.dpiIndex = sim::kDpi300});
    ::testing::internal::CaptureStderr();
    const QOR_Result result = rig.op().Op_QorZELT_Set_Img_TransHeight(512, kHealthyTimeoutMs);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, QOR_SUCCESS);
    EXPECT_EQ(err.rfind("Error creating directory: ", 0), 0u) << err;
    EXPECT_EQ(rig.op().m_height, 512);
}

TEST(BoardConfigFolder, RefusesLinksAndPathsOfAnotherUser) {
    const fs::path dir = fs::current_path() / "owned";
    fs::create_directory(dir);
    const fs::path link = fs::current_path() / "link";
    fs::create_directory_symlink(dir, link);
    EXPECT_EQ(qorzelt::refusedPathReason(dir, ::geteuid()), "");
    EXPECT_EQ(qorzelt::refusedPathReason(dir, ::geteuid() + 1), "is not owned by the user");
    EXPECT_EQ(qorzelt::refusedPathReason(link, ::geteuid()), "is a symbolic link");
    EXPECT_EQ(qorzelt::refusedPathReason(fs::current_path() / "nothing", ::geteuid()), "");
}

// What stands in the way before the save: planted by someone else in a shared temporary folder.
struct PlantedCase {
    const char* name;
    const char* reason;
    void (*plant)(const fs::path& config, const fs::path& victim);
    bool needsRoot;  // giving a path to another user takes root
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

class PlantedPath : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedPath, IsRefusedAndNothingIsWrittenThroughIt) {
    const PlantedCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can give a path away";
    const fs::path root = fs::current_path() / c.name;  // the cases may share a process
    const fs::path tmp = root / "shared";
    const fs::path config = tmp / "config";
    const fs::path victim = root / "victim";
    fs::create_directories(tmp);
    fs::create_directory(victim);
    std::ofstream(victim / "kept") << "the victim's own";
    c.plant(config, victim);
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmpdir("TMPDIR", tmp.string());

    const auto before = filesBelow(root);
    const std::vector<std::string> errors = setHeightAndCollectErrors();
    ASSERT_EQ(errors.size(), 1u) << "one error line";
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("station:1"), std::string::npos) << errors[0];
    EXPECT_EQ(filesBelow(root), before) << "nothing was written";
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedPath,
    ::testing::Values(
        PlantedCase{"folderLink", "is a symbolic link",
                    [](const fs::path& config, const fs::path& victim) {
                        fs::create_directory_symlink(victim, config);
                    },
                    false},
        PlantedCase{"fileLink", "is a symbolic link",
                    [](const fs::path& config, const fs::path& victim) {
                        fs::create_directory(config);
                        fs::create_symlink(victim / "kept", config / "Default1.vlcf");
                    },
                    false},
        PlantedCase{"foreignFolder", "is not owned by the user",
                    [](const fs::path& config, const fs::path&) {
                        fs::create_directory(config);
                        ASSERT_EQ(::chown(config.c_str(), kOtherUser, kOtherUser), 0);
                    },
                    true},
        PlantedCase{"foreignFile", "is not owned by the user",
                    [](const fs::path& config, const fs::path&) {
                        fs::create_directory(config);
                        std::ofstream(config / "Default1.vlcf") << "another user's";
                        ASSERT_EQ(::chown((config / "Default1.vlcf").c_str(), kOtherUser,
                                          kOtherUser), 0);
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
