// Test main: every test process runs in a fresh temporary working directory, so the logs and
// files the library writes relative to it never mix between tests. The folder is removed when
// every test passed and kept (and printed) otherwise.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qorzelt-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "cannot create a temporary working directory\n";
        return 2;
    }
    const fs::path dir = pattern;
    fs::current_path(dir);

    const int result = RUN_ALL_TESTS();
    if (result == 0 && std::getenv("QORZELT_KEEP_TEST_DIR") == nullptr) {
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(dir, ignored);
    } else {
        std::cerr << "test working directory kept: " << dir << '\n';
    }
    return result;
}
