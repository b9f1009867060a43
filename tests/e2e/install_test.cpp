// Installs the build into a fresh prefix, checks that only what an application needs landed
// there, and builds and runs a small application against it with find_package(QorZELT), away
// from the source tree.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command.h"

namespace {

namespace fs = std::filesystem;
using qorzelt::e2e::runCommand;
using qorzelt::e2e::shellQuote;

// Files below the prefix, relative to it.
std::vector<std::string> installedFiles(const fs::path& prefix) {
    // The walk goes into subfolders. fs::relative resolves symbolic links, so a link is listed
    // under the path of the file it points to.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), prefix).string());
    }
    // Directory iteration has no defined order; sorting keeps the failure messages in the same
    // order from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Takes a path relative to the prefix and decides by folder first, then by name. For example
// lib/cmake/QorZELT/QorZELTConfig.cmake and lib/libqorzelt.so.1 pass, while lib/libqorzelt.a and
// bin/tool do not.
bool isApplicationFile(const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    const std::string folder = fs::path(file).parent_path().string();
    // The folder must match exactly: a header in a subfolder such as include/qorzelt/detail falls
    // through to the library test and is refused there.
    if (folder == "include/qorzelt") return name.ends_with(".h");
    // The slash in the prefix test admits subfolders such as lib/cmake but keeps out a folder that
    // merely begins with the same letters, such as library.
    const bool inLib = folder == "lib" || folder.starts_with("lib/") || folder == "lib64" ||
                       folder.starts_with("lib64/");
    if (!inLib) return false;
    if (folder.ends_with("cmake/QorZELT")) return name.ends_with(".cmake");
    // The .so may stand anywhere in the name, so that versioned names pass too.
    return name.starts_with("libqorzelt") && name.find(".so") != std::string::npos;
}

class InstalledPackage : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite, so the tests share one
    // install. The result is stored here and judged in SetUp.
    static void SetUpTestSuite() {
        prefix_ = fs::absolute("prefix");
        install_ = runCommand(shellQuote(QORZELT_E2E_CMAKE) + " --install " +
                              shellQuote(QORZELT_E2E_BUILD_DIR) + " --prefix " +
                              shellQuote(prefix_.string()));
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests below can rely
        // on a finished install.
        ASSERT_EQ(install_.exitCode, 0) << install_.output;
    }

    // Tries both library folders, since the install may use either. Returns an empty path when
    // neither has the library, which callers must check before using it.
    static fs::path libraryFile() {
        for (const char* lib : {"lib", "lib64"}) {
            const fs::path candidate = prefix_ / lib / "libqorzelt.so";
            if (fs::exists(candidate)) return candidate;
        }
        return {};
    }

    static inline fs::path prefix_;
    static inline qorzelt::e2e::CommandResult install_;
};

TEST_F(InstalledPackage, HoldsOnlyWhatAnApplicationNeeds) {
    const std::vector<std::string> files = installedFiles(prefix_);
    for (const auto& file : files) {
        EXPECT_TRUE(isApplicationFile(file)) << "installed but not for applications: " << file;
    }

    // Comparing the two sets as a whole catches a public header that was not installed as well as
    // an installed one that is not public.
    std::set<std::string> publicHeaders;
    for (const auto& entry : fs::directory_iterator(QORZELT_E2E_PUBLIC_HEADERS)) {
        publicHeaders.insert("include/qorzelt/" + entry.path().filename().string());
    }
    std::set<std::string> installedHeaders;
    for (const auto& file : files) {
        if (file.starts_with("include/")) installedHeaders.insert(file);
    }
    EXPECT_EQ(installedHeaders, publicHeaders);
    EXPECT_FALSE(libraryFile().empty());
    // Compares the bare file name, so the folder a file landed in does not matter here.
    const auto hasFile = [&](const std::string& name) {
        return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            return fs::path(file).filename() == name;
        });
    };
    EXPECT_TRUE(hasFile("libqorzelt_sim.so"));
    EXPECT_TRUE(hasFile("QorZELTConfig.cmake"));
    EXPECT_TRUE(hasFile("QorZELTTargets.cmake"));
}

TEST_F(InstalledPackage, LibraryExportsTheApiAndHidesTheInternals) {
    const fs::path library = libraryFile();
    ASSERT_FALSE(library.empty());
    // -D reads the dynamic symbols, --defined-only leaves out those the library imports, and -C
    // demangles them so that they can be searched as C++ names.
    const auto symbols = runCommand("nm -D -C --defined-only " + shellQuote(library.string()));
    // 127 is the shell's exit status for a command it cannot find.
    if (symbols.exitCode == 127) GTEST_SKIP() << "nm is not installed";
    ASSERT_EQ(symbols.exitCode, 0) << symbols.output;
    EXPECT_NE(symbols.output.find("QorZELTCamera::QorZELT_Initialize()"), std::string::npos);
    EXPECT_NE(symbols.output.find("QorZELTCamera::QorZELTCamera()"), std::string::npos);
    // nm prints a space before the symbol name, so the leading space ties the first pattern to the
    // start of a word; a qorzelt:: right after a bracket or inside another scope does not match.
    for (const char* internal : {" qorzelt::", "QorZELT_SDK::", "QorZELTCamera_p::"}) {
        EXPECT_EQ(symbols.output.find(internal), std::string::npos)
            << "exported internal symbol " << internal;
    }
}

TEST_F(InstalledPackage, ApplicationBuildsWithFindPackageAndRuns) {
    // Copy the application away from the source tree, so only the install can satisfy it.
    const fs::path source = fs::absolute("app");
    const fs::path build = fs::absolute("app-build");
    fs::create_directories(source);
    for (const char* file : {"CMakeLists.txt", "main.cpp"}) {
        fs::copy_file(fs::path(QORZELT_E2E_APP_SOURCE) / file, source / file);
    }
    // A sanitizer has to be named both when compiling and when linking, so the same flags go into
    // both CMake variables below.
    const std::string flags = QORZELT_E2E_SANITIZER_FLAGS;
    // CMAKE_PREFIX_PATH is what leads find_package to the fresh install. The command is kept in a
    // variable so that a failure can print it.
    const std::string configure =
        shellQuote(QORZELT_E2E_CMAKE) + " -S " + shellQuote(source.string()) + " -B " +
        shellQuote(build.string()) + " -G " + shellQuote(QORZELT_E2E_GENERATOR) +
        " -DCMAKE_CXX_COMPILER=" + shellQuote(QORZELT_E2E_CXX) +
        " -DCMAKE_PREFIX_PATH=" + shellQuote(prefix_.string()) +
        " -DCMAKE_CXX_FLAGS=" + shellQuote(flags) +
        " -DCMAKE_EXE_LINKER_FLAGS=" + shellQuote(flags);
    const auto configured = runCommand(configure);
    ASSERT_EQ(configured.exitCode, 0) << configure << "\n" << configured.output;
    const auto built = runCommand(shellQuote(QORZELT_E2E_CMAKE) + " --build " +
                                  shellQuote(build.string()));
    ASSERT_EQ(built.exitCode, 0) << built.output;

    // installed_app must stay the name of the target in the copied CMakeLists.txt.
    const auto ran = runCommand(shellQuote((build / "installed_app").string()));
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    // The version text is spelled out here, so it has to change together with the version the
    // application prints.
    EXPECT_NE(ran.output.find("QorZELT SDK v1.1.46.1_B"), std::string::npos) << ran.output;
    // The application found the installed library, not the one in the build tree.
    const auto linked = runCommand("ldd " + shellQuote((build / "installed_app").string()));
    // Where ldd is absent or fails, this check is passed over and does not fail the test.
    if (linked.exitCode == 0) {
        EXPECT_NE(linked.output.find(prefix_.string()), std::string::npos) << linked.output;
    }
}

}  // namespace
