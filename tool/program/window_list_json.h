// The desktop as one JSON document for scripts: every top-level window the
// last load visited, and why each one is or is not in the catalogue.
#pragma once

#include <string>

#include "window_catalogue/window_finder.h"

namespace quelvane {

// {"windows": [...]}, UTF-8, ended by one LF. Each entry has exactly handle
// ("0x" and hex digits), pid (number or null), exe, title, class, catalogued
// and reason (null, "child", "tool", "ambiguous" or "gone"): the catalogued
// windows first in catalogue order, then the rest in enumeration order.
// A lone surrogate in a window text becomes U+FFFD.
std::string windowListJson(const unitWindowFinder::TWindowFinder& aFinder);

}  // namespace quelvane
