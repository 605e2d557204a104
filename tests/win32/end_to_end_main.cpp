// The end-to-end test program takes the path of quelvane.exe as its argument.
// Started with kHelperOption it is the tests' helper process instead.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/win32/test_windows.h"
#include "tests/win32/window_helper.h"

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
    return RUN_ALL_TESTS();
}
