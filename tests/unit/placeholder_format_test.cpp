#include "tool/rules/placeholder_format.h"

#include <gtest/gtest.h>

namespace quelvane::placeholder_format_test {
namespace {

TEST(PlaceholderFormat, PlaceholdersTakeArgumentsInOrder) {
    EXPECT_EQ(formatPlaceholders(u"[%s] - %s - {%s}", {u"a.exe", u"Title", u"Cls"}), u"[a.exe] - Title - {Cls}");
    EXPECT_EQ(formatPlaceholders(u"[%s] - %s - {%s}", {u"", u"T", u"C"}), u"[] - T - {C}");
}

TEST(PlaceholderFormat, PlaceholderTextInsideArgumentsIsNotExpanded) {
    EXPECT_EQ(formatPlaceholders(u"%s|%s", {u"100%s done", u"x"}), u"100%s done|x");
    EXPECT_EQ(formatPlaceholders(u"%s and %s", {u"only"}), u"only and %s");
}

}  // namespace
}  // namespace quelvane::placeholder_format_test
