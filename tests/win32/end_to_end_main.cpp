// The end-to-end test program takes the path of quelvane.exe as its argument.
// Started with kHelperOption it is the tests' helper process instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "tests/win32/test_windows.h"
#include "tests/win32/window_helper.h"

namespace {

// quelvane reads %APPDATA%\quelvane\quelvane.ini when none lies beside it:
// every program the tests start gets a folder of this run's own, empty
// unless a test writes there, so that no user's rule file (nor one another
// test left) takes part.
class OwnAppData final : public ::testing::Environment {
public:
    void SetUp() override {
        fFolder = std::filesystem::temp_directory_path() / (quelvane::win32test::uniqueName(L"QvAppData"));
        std::filesystem::create_directories(fFolder);
        SetEnvironmentVariableW(L"APPDATA", fFolder.c_str());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
    }

private:
    std::filesystem::path fFolder;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], quelvane::win32test::kHelperOption) == 0) {
        return quelvane::win32test::runAsHelper();
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-quelvane.exe [gtest options]\n", argv[0]);
        return 2;
    }
    quelvane::win32test::setToolUnderTest(argv[1]);
    ::testing::AddGlobalTestEnvironment(new OwnAppData);
    return RUN_ALL_TESTS();
}
