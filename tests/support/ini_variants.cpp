#include "tests/support/ini_variants.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace quelvane::testing {
namespace {

// Text is built as UTF-16 units and encoded at the end, so that every
// encoding can carry every variant.
using Units = std::u16string;


class Generator {
public:
    explicit Generator(std::uint32_t aSeed) : fRandom(aSeed) {}

    std::size_t below(std::size_t aBound) { return std::uniform_int_distribution<std::size_t>(0, aBound - 1)(fRandom); }
    bool chance(int aPercent) { return below(100) < static_cast<std::size_t>(aPercent); }
    template <typename T>
    const T& pick(const std::vector<T>& someChoices) {
        return someChoices[below(someChoices.size())];
    }

    Units blank() {
        static const std::vector<Units> blanks{u"", u" ", u"  ", u"\t", u" \t ", u"\x0B", u"\x0C", u"\x1A",
                                               u"\x1C", u"\x1F", u"\x00A0", u"\x3000", u"\x2003", u"\x0085",
                                               u"\x2028", u"\xFEFF", u"\x200B", u"\x01"};
        return chance(60) ? Units() : pick(blanks);
    }

    Units sectionName() {
        static const std::vector<Units> names{
            u"S", u"s", u"Rule", u"RULE", u"_default", u"_DEFAULT", u"_Default", u"", u"   ", u"a]b", u"\"Q\"",
            u"'Q'", u"S;x", u"S=1", u"[S", u"Caf\x00E9", u"CAF\x00C9", u"\x0416", u"\x65E5\x672C", u"S\x0000U",
            u"\x00DF", u"SS", u"\xD800", u"\xDC00x", u"\xD83D\xDE00", u"S\x1A", u"\x01", u"100%s"};
        return pick(names);
    }

    Units keyName() {
        static const std::vector<Units> names{u"exe",   u"EXE",  u"Exe",      u"title", u"TITLE",    u"class",
                                              u"Class", u"settitle", u"SetTitle", u"SETTITLE", u"other",
                                              u"ex e",  u"exe\x0000x", u"\x00C9xe", u"exe;", u"[exe", u""};
        return pick(names);
    }

    Units value() {
        static const std::vector<Units> values{
            u"",          u"x",          u"notepad.exe",  u"Untitled - Notepad", u"a b  c", u"\"quoted\"",
            u"'single'",  u"\"",         u"\"\"",         u"''",                 u"\"unmatched", u"\"mixed'",
            u"\" padded \"", u"\"a\"b\"",  u"real ; not a comment", u"a=b",      u"=",      u"\"a\0b\"",
            u"a\0b",  u"\x00E9t\x00E9", u"\x20AC",   u"\x0416\x0443\x0440", u"\xD83D\xDE00", u"\xD800",
            u"\xDC00",    u"t\x1A",      u"\x00A0t\x00A0", u"\x3000t\x3000", u"t\x0085", u"\"\x3000\"",
            u"[x]",       u";x",         u"\t\"q\"\t",   u"\"q\" "};
        if (chance(4)) {
            static const std::vector<std::size_t> lengths{2045, 2046, 2047, 2048, 2049, 2050, 4000};
            Units longValue(pick(lengths), u"vw"[below(2)]);
            if (chance(50)) longValue = u"\"" + longValue + u"\"";
            return longValue;
        }
        return pick(values);
    }

    Units line() {
        const std::size_t kind = below(100);
        if (kind < 22) {
            static const std::vector<Units> tails{u"", u" trailing", u"]", u" ; comment", u"x]y"};
            Units header = u"[" + blank() + sectionName() + blank() + u"]" + (chance(15) ? pick(tails) : Units());
            if (chance(4)) header = u"[" + sectionName();  // no closing bracket
            return blank() + header + blank();
        }
        if (kind < 32) {
            static const std::vector<Units> comments{u";", u"; comment", u";exe=commented out", u"#exe=hash",
                                                     u"  ;settitle=x", u";settitle"};
            return blank() + pick(comments);
        }
        if (kind < 40) return blank() + keyName() + blank();  // no "="
        if (kind < 43) return blank() + u"=" + value();       // no key
        return blank() + keyName() + blank() + u"=" + blank() + value() + blank();
    }

    Units lineEnd() {
        static const std::vector<Units> ends{u"\r\n", u"\r\n", u"\r\n", u"\n", u"\n", u"\r", u"\n\r", u"\r\n\r\n"};
        return pick(ends);
    }

    Units file() {
        Units text;
        const std::size_t lines = 1 + below(14);
        for (std::size_t i = 0; i < lines; ++i) {
            // Most files put a header first, so that their keys belong somewhere.
            text += (i == 0 && chance(80)) ? u"[" + sectionName() + u"]" : line();
            if (i + 1 < lines || chance(70)) text += lineEnd();
        }
        return text;
    }

private:
    std::mt19937 fRandom;
};

std::string utf8(const Units& aText) {
    std::string bytes;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        char32_t code = aText[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 && aText[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (char32_t{aText[++i]} - 0xDC00);
        }
        // A lone surrogate is written as its three bytes: malformed UTF-8.
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (code >> 18));
            bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return bytes;
}

std::string utf16(const Units& aText, bool aBigEndian) {
    std::string bytes = aBigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : aText) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += aBigEndian ? high : low;
        bytes += aBigEndian ? low : high;
    }
    return bytes;
}

bool isAscii(const Units& aText) {
    return std::all_of(aText.begin(), aText.end(), [](char16_t aUnit) { return aUnit < 0x80; });
}

// Malformed UTF-8, to be spliced into a file after its byte-order mark.
const std::vector<std::string> kMalformedUtf8{"\xFF", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                              "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xE2\x82", "\x80\x80",
                                              "\xC3\xA9\xA9", "\xF0\x9F\x98"};

std::string encode(Generator& aGenerator, const Units& aText, std::string& aName) {
    const std::size_t encoding = aGenerator.below(100);
    if (encoding < 30 && isAscii(aText)) {
        aName += "-ascii";
        return utf8(aText);
    }
    if (encoding < 55) {
        aName += "-utf8bom";
        return "\xEF\xBB\xBF" + utf8(aText);
    }
    if (encoding < 65) {
        aName += "-utf8bom-malformed";
        std::string bytes = "\xEF\xBB\xBF" + utf8(aText);
        for (int splice = 0; splice < 3; ++splice) {
            bytes.insert(3 + aGenerator.below(bytes.size() - 2), aGenerator.pick(kMalformedUtf8));
        }
        return bytes;
    }
    if (encoding < 85) {
        aName += "-utf16le";
        return utf16(aText, false);
    }
    if (encoding < 95) {
        aName += "-utf16be";
        return utf16(aText, true);
    }
    aName += "-utf8-nobom";
    return utf8(aText);
}

std::string readFile(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<IniVariant> iniVariants(const std::filesystem::path& aCorpusDirectory, std::size_t aGeneratedCount) {
    std::vector<IniVariant> variants;
    std::vector<std::filesystem::path> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(aCorpusDirectory)) corpus.push_back(entry.path());
    std::sort(corpus.begin(), corpus.end());
    for (const std::filesystem::path& file : corpus) {
        const std::string name = "corpus-" + file.filename().string();
        const std::string bytes = readFile(file);
        variants.push_back({name, bytes});
        const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
        if (marked) continue;
        variants.push_back({name + "-utf8bom", "\xEF\xBB\xBF" + bytes});
        Units widened;  // each byte one unit, as Latin-1 would read it
        for (const char byte : bytes) widened += static_cast<char16_t>(static_cast<unsigned char>(byte));
        variants.push_back({name + "-utf16le", utf16(widened, false)});
        std::string asciiOnly = bytes;
        for (char& byte : asciiOnly) {
            if (static_cast<unsigned char>(byte) >= 0x80) byte = '?';
        }
        variants.push_back({name + "-ascii", asciiOnly});
    }
    for (std::size_t i = 0; i < aGeneratedCount; ++i) {
        Generator generator(static_cast<std::uint32_t>(20261215 + i));
        std::string name = "generated-" + std::to_string(i);
        const Units text = generator.file();
        std::string bytes = encode(generator, text, name);
        if (generator.chance(3) && bytes.starts_with("\xFF\xFE")) {
            name += "-odd";
            bytes += 'x';  // a last byte that makes no whole unit
        }
        variants.push_back({name, std::move(bytes)});
    }
    return variants;
}

}  // namespace quelvane::testing
