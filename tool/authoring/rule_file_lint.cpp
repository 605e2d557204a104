#include "tool/authoring/rule_file_lint.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/portable/ini_document.h"
#include "platform/text_encoding.h"
#include "tool/rules/display_text.h"
#include "tool/rules/rule.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

using platform::portable::trimIniBlanks;
using unitWindowFinder::sameTextAscii;

// What a C-string interface would hand out, as the reader takes names.
std::u16string_view upToNul(std::u16string_view aText) { return aText.substr(0, aText.find(u'\0')); }

char16_t fold(char16_t aUnit) {
    return aUnit >= u'A' && aUnit <= u'Z' ? static_cast<char16_t>(aUnit + (u'a' - u'A')) : aUnit;
}

// Edits (insert, delete, replace, or swap two neighbours) from aLeft to
// aRight, letters a-z in either case counting as the same. Only ever given a
// key from the file against a short known one: the table is small.
std::size_t editDistance(std::u16string_view aLeft, std::u16string_view aRight) {
    const std::size_t columns = aRight.size() + 1;
    std::vector<std::size_t> rows(3 * columns);
    std::size_t* beforeLast = rows.data();
    std::size_t* last = beforeLast + columns;
    std::size_t* current = last + columns;
    for (std::size_t j = 0; j < columns; ++j) last[j] = j;
    for (std::size_t i = 1; i <= aLeft.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j < columns; ++j) {
            const bool same = fold(aLeft[i - 1]) == fold(aRight[j - 1]);
            current[j] = std::min({last[j] + 1, current[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && fold(aLeft[i - 1]) == fold(aRight[j - 2]) &&
                fold(aLeft[i - 2]) == fold(aRight[j - 1])) {
                current[j] = std::min(current[j], beforeLast[j - 2] + 1);
            }
        }
        std::swap(beforeLast, last);
        std::swap(last, current);
    }
    return last[aRight.size()];
}

const RuleKey* knownKey(std::u16string_view aName) {
    for (const RuleKey& key : kRuleKeys) {
        if (sameTextAscii(key.name, aName)) return &key;
    }
    return nullptr;
}

std::u16string quoted(std::u16string_view aText) { return u"'" + displayText(aText) + u"'"; }

std::u16string decimal(std::size_t aNumber) {
    const std::string digits = std::to_string(aNumber);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string inSection(std::u16string_view aName) { return u"in section [" + displayText(aName) + u"]"; }

std::u16string knownKeyList() {
    std::u16string list;
    for (const RuleKey& key : kRuleKeys) list += (list.empty() ? u"" : u", ") + std::u16string(key.name);
    return list;
}

// A name's hash with the letters a-z in one case, as the reader compares names.
std::uint64_t foldedHash(std::u16string_view aName) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char16_t unit : aName) hash = (hash ^ fold(unit)) * 1099511628211ull;
    return hash;
}

// The names seen so far, each with the line it was first seen on: places in
// the text in one flat table probed by hash. The file is untrusted and may
// hold millions of names; a node and a copy of each would cost many times
// the file.
class FirstLines {
public:
    explicit FirstLines(std::u16string_view aText) : fText(aText) {}

    // The line aName (a part of the text) was first seen on; nullopt, with
    // aName noted as first seen on aLine, when it is new.
    std::optional<std::size_t> seen(std::u16string_view aName, std::size_t aLine) {
        if ((fNames.size() + 1) * 2 > fSlots.size()) grow();
        const std::size_t slot = slotOf(aName);
        if (fSlots[slot] != 0) return fNames[fSlots[slot] - 1].line;
        fNames.push_back(Name{static_cast<std::uint32_t>(aName.data() - fText.data()),
                              static_cast<std::uint32_t>(aName.size()), static_cast<std::uint32_t>(aLine)});
        fSlots[slot] = static_cast<std::uint32_t>(fNames.size());
        return std::nullopt;
    }

    // Forgets every name; a large table is given back rather than wiped.
    void clear() {
        if (fNames.capacity() > kFewNames) {
            fNames = {};
            fSlots = {};
        } else {
            fNames.clear();
            std::fill(fSlots.begin(), fSlots.end(), 0);
        }
    }

private:
    // Every text the lint reads holds fewer than 2^32 units and lines.
    struct Name {
        std::uint32_t start;
        std::uint32_t length;
        std::uint32_t line;
    };
    static constexpr std::size_t kFewNames = 64;

    std::u16string_view text(const Name& aName) const { return fText.substr(aName.start, aName.length); }

    // The slot that holds aName, or the empty one where it would go.
    std::size_t slotOf(std::u16string_view aName) const {
        const std::size_t mask = fSlots.size() - 1;
        for (std::size_t slot = foldedHash(aName) & mask;; slot = (slot + 1) & mask) {
            if (fSlots[slot] == 0 || sameTextAscii(text(fNames[fSlots[slot] - 1]), aName)) return slot;
        }
    }

    void grow() {
        fSlots.assign(std::max<std::size_t>(16, fSlots.size() * 2), 0);
        for (std::size_t i = 0; i < fNames.size(); ++i) fSlots[slotOf(text(fNames[i]))] = static_cast<std::uint32_t>(i + 1);
    }

    std::u16string_view fText;
    std::vector<Name> fNames;
    std::vector<std::uint32_t> fSlots;  // a name's index in fNames plus one; 0 for an empty slot
};

// Reads the lines as the reader does (see IniDocument), one by one.
class Linter {
public:
    explicit Linter(std::u16string_view aText) : fText(aText), fSections(aText), fKeys(aText) {}

    RuleFileLint lint() {
        std::size_t start = 0;
        std::size_t line = 0;
        while (start < fText.size()) {
            std::size_t end = fText.find_first_of(u"\r\n", start);
            if (end == std::u16string_view::npos) end = fText.size();
            ++line;
            read(trimIniBlanks(fText.substr(start, end - start)), line);
            // CR LF is one line end; the reader sees a blank line between.
            start = end + (end + 1 < fText.size() && fText[end] == u'\r' && fText[end + 1] == u'\n' ? 2 : 1);
        }
        fResult.sections.shrink_to_fit();
        return std::move(fResult);
    }

private:
    // A problem: its line kept, in its section's or the file's, while fewer
    // than kLintLinesKept are; past that only counted, its line never made.
    template <typename MakeLine>
    void say(MakeLine aMakeLine) {
        if (fResult.fileProblems.size() + fResult.sectionProblems.size() >= kLintLinesKept) {
            ++fResult.untold;
            return;
        }
        (fInSection == Place::named ? fResult.sectionProblems : fResult.fileProblems).push_back(aMakeLine());
    }

    void read(std::u16string_view aLine, std::size_t aNumber) {
        if (aLine.empty() || aLine.front() == u';') return;
        if (aLine.front() == u'[') {
            const std::size_t close = aLine.rfind(u']');
            if (close != std::u16string_view::npos && close > 0) {
                header(upToNul(trimIniBlanks(aLine.substr(1, close - 1))), aNumber);
                return;
            }
        }
        const std::size_t equals = aLine.find(u'=');
        const std::u16string_view name = upToNul(trimIniBlanks(aLine.substr(0, equals)));
        if (equals == std::u16string_view::npos || name.empty()) {
            say([&] {
                std::u16string hint;
                if (aLine.front() == u'[') hint = u" - a section header ends with ']'";
                if (aLine.front() == u'#') hint = u" - a comment starts with ';'";
                return u"** Line " + decimal(aNumber) +
                       u" is neither a section header, a key=value pair, a comment nor blank: " + quoted(aLine) + hint;
            });
            // The reader takes a line without "=" as a key without a value,
            // and it hides a later line of the same key.
            if (!name.empty() && fInSection == Place::named && !fResult.sections.back().repeat) seenKey(name, aNumber);
            return;
        }
        if (fInSection == Place::none) {
            say([&] {
                return u"** Line " + decimal(aNumber) + u" comes before the first section, so no rule reads it: " +
                       quoted(aLine);
            });
            return;
        }
        if (fInSection != Place::named || fResult.sections.back().repeat) return;  // read by no rule: said at the header
        if (!seenKey(name, aNumber)) return;
        key(name, aNumber);
    }

    void header(std::u16string_view aName, std::size_t aNumber) {
        fKeys.clear();
        if (aName.empty()) {
            fInSection = Place::nameless;
            say([&] {
                return u"** Line " + decimal(aNumber) +
                       u" is a section header without a name: no rule reads the lines under it";
            });
            return;
        }
        fInSection = Place::named;
        fSectionName = aName;
        const std::optional<std::size_t> first = fSections.seen(aName, aNumber);
        fResult.sections.push_back(RuleFileLint::Section{
            sectionKey(aName), first.has_value(), static_cast<std::uint32_t>(fResult.sectionProblems.size())});
        if (first) {
            say([&] {
                return u"** Section [" + displayText(aName) + u"] at line " + decimal(aNumber) +
                       u" has the name of the one at line " + decimal(*first) +
                       u": a run reads that first one's keys for it, not its own";
            });
        }
    }

    // True for the first line of a key in its section; a later one is reported.
    bool seenKey(std::u16string_view aName, std::size_t aNumber) {
        const std::optional<std::size_t> first = fKeys.seen(aName, aNumber);
        if (!first) return true;
        say([&] {
            return u"** Key " + quoted(aName) + u" at line " + decimal(aNumber) + u" " + inSection(fSectionName) +
                   u" repeats line " + decimal(*first) + u": the first one counts";
        });
        return false;
    }

    void key(std::u16string_view aName, std::size_t aNumber) {
        const auto where = [&] { return u" at line " + decimal(aNumber) + u" " + inSection(fSectionName); };
        const RuleKey* known = knownKey(aName);
        if (known == nullptr) {
            say([&] {
                const std::optional<std::u16string_view> meant = likelyRuleKey(aName);
                return u"** Unknown key " + quoted(aName) + where() +
                       (meant ? u" - did you mean " + quoted(*meant) + u"?" : u" - the keys are " + knownKeyList());
            });
        } else if (!known->fromDefaults && sameTextAscii(fSectionName, kDefaultSection)) {
            say([&] {
                return u"** Key " + quoted(aName) + where() + u" gives no default: each rule takes it from its own section";
            });
        }
    }

    enum class Place { none, nameless, named };  // the section the lines being read belong to
    std::u16string_view fText;
    Place fInSection = Place::none;
    std::u16string_view fSectionName;  // of the named section being read
    FirstLines fSections;  // the first section of each name
    FirstLines fKeys;      // the keys of the section being read
    RuleFileLint fResult;
};

// Whether someBytes are UTF-8 that holds more than ASCII: well formed
// throughout (no overlong form, no surrogate, nothing beyond U+10FFFF), so
// that text written in another code page is not taken for it.
bool isUtf8BeyondAscii(std::string_view someBytes) {
    bool beyondAscii = false;
    for (std::size_t i = 0; i < someBytes.size();) {
        const auto byte = static_cast<unsigned char>(someBytes[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        beyondAscii = true;
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // the second byte's range
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > someBytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(someBytes[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return beyondAscii;
}

// The lines of a text one by one, ended as the reader ends them.
class LineCursor {
public:
    explicit LineCursor(std::u16string_view aText) : fText(aText) {}
    bool done() const { return fStart >= fText.size(); }
    std::u16string_view next() {
        std::size_t end = fText.find_first_of(u"\r\n", fStart);
        if (end == std::u16string_view::npos) end = fText.size();
        const std::u16string_view line = fText.substr(fStart, end - fStart);
        fStart = end + (end + 1 < fText.size() && fText[end] == u'\r' && fText[end + 1] == u'\n' ? 2 : 1);
        return line;
    }

private:
    std::u16string_view fText;
    std::size_t fStart = 0;
};

// The line for UTF-8 text in a file read in aCodePage (someBytes decoded so:
// aRead), naming the first line that reads otherwise and how it reads.
std::optional<std::u16string> utf8ReadInCodePage(std::string_view someBytes, std::u16string_view aRead,
                                                 unsigned aCodePage) {
    if (!isUtf8BeyondAscii(someBytes)) return std::nullopt;
    const std::u16string meant = platform::fromUtf8(someBytes);
    LineCursor written(meant);
    LineCursor read(aRead);
    for (std::size_t line = 1; !written.done() || !read.done(); ++line) {
        const std::u16string_view writtenLine = written.next();
        const std::u16string_view readLine = read.next();
        if (writtenLine == readLine) continue;
        return u"** Line " + decimal(line) + u" is UTF-8, but a rule file without a byte-order mark is read in the "
               u"ANSI code page (" + decimal(aCodePage) + u"): " + quoted(writtenLine) + u" reads as " +
               quoted(readLine) + u" - save the file as \"UTF-8 with BOM\" or \"UTF-16 LE\" (Notepad: File, Save "
               u"as, Encoding)";
    }
    return std::nullopt;
}

}  // namespace

std::span<const std::u16string> RuleFileLint::problemsOf(std::size_t anIndex) const {
    const std::size_t end = anIndex + 1 < sections.size() ? sections[anIndex + 1].firstProblem : sectionProblems.size();
    return std::span<const std::u16string>(sectionProblems).subspan(sections[anIndex].firstProblem,
                                                                    end - sections[anIndex].firstProblem);
}

std::size_t RuleFileLint::problemCount() const { return fileProblems.size() + sectionProblems.size() + untold; }

std::u16string RuleFileLint::untoldLine() const {
    if (untold == 0) return {};
    return u"** " + decimal(untold) + (untold == 1 ? u" more problem" : u" more problems") +
           u" in the file's lines not listed: only the first " + decimal(kLintLinesKept) + u" are";
}

std::uint64_t sectionKey(std::u16string_view aName) { return foldedHash(aName); }

RuleFileLint lintRuleFileText(std::u16string_view aText) { return Linter(aText).lint(); }

RuleFileDecoding readersDecoding() { return {platform::decodeIniFileBytes, platform::iniFileCodePage()}; }

RuleFileLint lintRuleFile(std::string_view someBytes, const RuleFileDecoding& aDecoding) {
    std::u16string text = aDecoding.decode(someBytes);
    RuleFileLint lint = lintRuleFileText(text);
    if (aDecoding.codePage && !platform::portable::hasIniByteOrderMark(someBytes)) {
        if (std::optional<std::u16string> problem = utf8ReadInCodePage(someBytes, text, *aDecoding.codePage)) {
            lint.fileProblems.insert(lint.fileProblems.begin(), std::move(*problem));
        }
    }
    return lint;
}

std::optional<std::u16string_view> likelyRuleKey(std::u16string_view aKey) {
    const std::size_t reach = aKey.size() <= 4 ? 1 : 2;
    std::optional<std::u16string_view> nearest;
    std::size_t nearestDistance = reach + 1;
    for (const RuleKey& key : kRuleKeys) {
        // Far longer or shorter is never near: no table to fill.
        if (aKey.size() > key.name.size() + reach || key.name.size() > aKey.size() + reach) continue;
        const std::size_t distance = editDistance(aKey, key.name);
        if (distance < nearestDistance) {
            nearest = key.name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace quelvane
