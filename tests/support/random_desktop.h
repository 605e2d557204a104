// Desktops drawn from bytes, full of the cases that matter to the catalogue:
// texts alike but for letter case or accents, empty titles, long titles,
// child and tool windows, unknown processes, windows that vanish.
#pragma once

#include <string>
#include <vector>

#include "tests/support/byte_reader.h"
#include "tests/support/test_desktop.h"

namespace quelvane::testing {

inline std::u16string randomText(ByteReader& aReader, const std::vector<std::u16string>& aPool) {
    if (aReader.chance(70)) return aPool[aReader.pick(aPool.size())];
    static const std::u16string kAlphabet = u"aAeE\u00e9\u00c9|. x";
    std::u16string text;
    const std::size_t length = aReader.chance(5) ? 250 + aReader.pick(20) : aReader.pick(6);
    for (std::size_t i = 0; i < length; ++i) text += kAlphabet[aReader.pick(kAlphabet.size())];
    return text;
}

inline void buildRandomDesktop(ByteReader& aReader, TestDesktop& aDesktop) {
    static const std::vector<std::u16string> kExes = {u"a.exe", u"A.EXE", u"b.exe", u"", u"\u00e9.exe", u"\u00c9.EXE"};
    static const std::vector<std::u16string> kTitles = {u"",    u"T",          u"t",   u"\u00c9t\u00e9", u"\u00e9T\u00c9",
                                                        u"ete", u"(untitled)", u"x|y", u"x", u"Untitled - Notepad"};
    static const std::vector<std::u16string> kClasses = {u"C", u"c", u"Frame", u"|", u"\u00e9", u""};

    const std::size_t windows = aReader.pick(48);
    for (std::size_t i = 0; i < windows; ++i) {
        const std::u16string exe = kExes[aReader.pick(kExes.size())];
        const auto handle = aDesktop.add(exe, randomText(aReader, kTitles), randomText(aReader, kClasses),
                                         platform::memory::WindowKind{aReader.chance(4), aReader.chance(4), false});
        if (aReader.chance(3)) aDesktop.destroyWindow(handle);
    }
    if (aReader.chance(5)) aDesktop.removeProcess(aDesktop.processOf(u"b.exe"));
    if (aReader.chance(3)) aDesktop.failSnapshots(true);
}

}  // namespace quelvane::testing
