// The end-to-end test program takes the path of quelvane.exe as its argument.
#include <gtest/gtest.h>

#include "tests/win32/test_windows.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-quelvane.exe [gtest options]\n", argv[0]);
        return 2;
    }
    quelvane::win32test::setToolUnderTest(argv[1]);
    return RUN_ALL_TESTS();
}
