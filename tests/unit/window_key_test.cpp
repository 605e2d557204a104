// A window's key: one text, and one sort key for the catalogue and the live catalogue alike.
#include "window_catalogue/window_key.h"

#include <gtest/gtest.h>

namespace unitWindowFinder::window_key_test {
namespace {

TEST(WindowKey, JoinsExeTitleAndClass) {
    EXPECT_EQ(windowKey(u"a.exe", u"Report", u"Frame"), u"a.exe|Report|Frame");
    EXPECT_EQ(windowKey(u"", u"(untitled)", u""), u"|(untitled)|");
}

TEST(WindowKey, SortKeysAreEqualExactlyWhenTheKeysCompareEqual) {
    EXPECT_EQ(windowSortKey(u"a.exe", u"Abc", u"C"), windowSortKey(u"A.EXE", u"abc", u"c"));
    EXPECT_NE(windowSortKey(u"a.exe", u"Abc", u"C"), windowSortKey(u"a.exe", u"Abd", u"C"));
    EXPECT_LT(windowSortKey(u"a.exe", u"Y", u"D"), windowSortKey(u"b.exe", u"X", u"C"));
}

}  // namespace
}  // namespace unitWindowFinder::window_key_test
