// The windows /RENAME asks the keeper to hold that no rule can name (twins
// that nothing tells apart): each is held by a rule of its own after the
// rule file's, which takes that window alone and never looks for another.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/desktop.h"
#include "tool/rules/rename_and_report.h"
#include "tool/rules/rule.h"

namespace quelvane {

struct NamedWindow {
    platform::WindowHandle handle = 0;
    WindowIdentity identity;  // what it was when asked: a window with another is a stranger
    std::u16string title;     // as its record had it
};

// "window 0x1a00007", as /JSON writes its handle.
inline std::u16string windowNamed(platform::WindowHandle aHandle) {
    char digits[2 + 2 * sizeof(platform::WindowHandle) + 1];
    std::snprintf(digits, sizeof(digits), "0x%llx", static_cast<unsigned long long>(aHandle));
    return u"window " + std::u16string(digits, digits + std::strlen(digits));
}

// Its rule: the section "/RENAME of window 0x...", no criteria, its title.
inline Rule namedRule(const NamedWindow& aNamed) {
    Rule rule;
    rule.section = u"/RENAME of " + windowNamed(aNamed.handle);
    rule.newTitle = aNamed.title;
    return rule;
}

}  // namespace quelvane
