// A window's key, "exe|title|class": what the catalogue sorts by, and what two
// windows must not share to be catalogued.
#pragma once

#include <string>
#include <string_view>

namespace unitWindowFinder {

// The key's text, with the title as the catalogue shows it ("(untitled)"
// for a window without one).
std::u16string windowKey(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                         std::u16string_view aWindowClass);

// The user's locale sort key of that text: two windows share a key exactly
// when these bytes are equal, and the bytes order windows as the catalogue
// does.
std::string windowSortKey(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                          std::u16string_view aWindowClass);

}  // namespace unitWindowFinder
