// In-memory desktops shaped like busy real ones: a few hundred processes,
// repeated window classes, some windows sharing a key, long titles and
// non-ASCII titles, a few child and tool windows.
#pragma once

#include <random>
#include <string>

#include "tests/support/test_desktop.h"

namespace quelvane::bench {

inline void fillRealisticDesktop(testing::TestDesktop& aDesktop, std::size_t aWindowCount) {
    std::minstd_rand random(static_cast<std::uint_fast32_t>(aWindowCount));
    const std::size_t processCount = std::min<std::size_t>(300, aWindowCount / 3 + 1);
    const auto ascii = [](const std::string& aText) { return std::u16string(aText.begin(), aText.end()); };
    std::vector<std::u16string> exes;
    for (std::size_t i = 0; i < processCount; ++i) {
        exes.push_back(i % 10 == 0 ? u"pr\u00e4sentation" + ascii(std::to_string(i)) + u".exe"
                                   : u"app" + ascii(std::to_string(i)) + u".exe");
    }
    std::vector<std::u16string> classes;
    for (int i = 0; i < 30; ++i) classes.push_back(u"WindowClass" + ascii(std::to_string(i)));

    for (std::size_t i = 0; i < aWindowCount; ++i) {
        const std::u16string& exe = exes[random() % exes.size()];
        const std::u16string& windowClass = classes[random() % classes.size()];
        const auto kind = random() % 100;
        std::u16string title;
        platform::memory::WindowKind windowKind;
        if (kind < 40) {
            title = u"Document " + ascii(std::to_string(i)) + u" - Editor";
        } else if (kind < 60) {
            title = u"Build " + ascii(std::to_string(i)) + u": " + std::u16string(200, u'x');
        } else if (kind < 80) {
            title = u"\u00dcberblick \u2013 Gr\u00f6\u00dfe " + ascii(std::to_string(i)) + u" \u2013 \u65e5\u672c\u8a9e";
        } else if (kind < 90) {
            title = u"";  // catalogued as "(untitled)"; many of them share a key
        } else if (kind < 95 && i > 0) {
            title = u"Duplicate " + ascii(std::to_string(i / 2));  // pairs that share a key
        } else {
            title = u"Palette " + ascii(std::to_string(i));
            (random() % 2 == 0 ? windowKind.child : windowKind.tool) = true;
        }
        aDesktop.add(exe, std::move(title), windowClass, windowKind);
    }
}

}  // namespace quelvane::bench
