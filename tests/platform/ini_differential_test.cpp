// The INI reader of the build against the portable reader, on thousands of
// rule files (the fuzz corpus in every encoding, and generated ones). On
// Windows, and under Wine, the reader of the build is the profile-string
// service: this is where the portable reader is held up against it. Natively
// it is the portable reader behind the POSIX file layer, which must read
// every file as its bytes parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/portable/ini_document.h"
#include "tests/support/ini_variants.h"
#include "tests/support/temp_directory.h"

namespace platform::ini_differential_test {
namespace {

using quelvane::testing::IniVariant;
using quelvane::testing::TempDirectory;

std::filesystem::path corpusDirectory() {
    std::string path = QUELVANE_INI_CORPUS;
#ifdef _WIN32
    if (path.starts_with("/")) path = "Z:" + path;  // Wine shows the Linux file system as Z:
#endif
    return std::filesystem::path(path);
}

#ifdef _WIN32
bool hasByteOrderMark(std::string_view aBytes) {
    return aBytes.starts_with("\xEF\xBB\xBF") || aBytes.starts_with("\xFF\xFE") || aBytes.starts_with("\xFE\xFF");
}

// Files that the two readers read otherwise, by name, and why.
struct KnownDifference {
    const char* name;
    bool (*applies)(std::string_view aBytes);
};
const KnownDifference kKnownDifferences[] = {
    // By design.
    {"UTF-8 without a byte-order mark: Windows reads it in the ANSI code page",
     [](std::string_view aBytes) {
         return !hasByteOrderMark(aBytes) && std::any_of(aBytes.begin(), aBytes.end(), [](char aByte) {
             return static_cast<unsigned char>(aByte) >= 0x80;
         });
     }},
    // Not to be matched: the service reads the last byte as the low half of
    // a unit whose high half is whatever lies in memory after the file.
    {"UTF-16 with an odd last byte: the profile service reads past the end of the file",
     [](std::string_view aBytes) {
         return (aBytes.starts_with("\xFF\xFE") || aBytes.starts_with("\xFE\xFF")) && aBytes.size() % 2 != 0;
     }},
};
#endif

std::string escaped(std::u16string_view aText) {
    if (aText.size() > 80) {
        return escaped(aText.substr(0, 24)) + "...(" + std::to_string(aText.size()) + " units)..." +
               escaped(aText.substr(aText.size() - 24));
    }
    std::string out;
    for (const char16_t unit : aText) {
        if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
            out += static_cast<char>(unit);
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04X", static_cast<unsigned>(unit));
            out += code;
        }
    }
    return out;
}

std::string escapedBytes(std::string_view aBytes) {
    std::string out;
    for (const char byte : aBytes.substr(0, 600)) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            out += byte;
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02X", value);
            out += code;
        }
    }
    return aBytes.size() > 600 ? out + "..." : out;
}

const std::u16string_view kKeys[] = {u"exe", u"title", u"class", u"settitle", u"other"};

// The sections a file lists, and for each asked section and key its value
// with a default that shows absence, and, where the defaults section gives
// one, what a rule run asks: the value with that default.
std::string dump(const IniFile& aFile, const std::vector<std::u16string>& someSections) {
    std::string out = "sections:";
    for (const std::u16string& name : aFile.sectionNames()) out += " [" + escaped(name) + "]";
    out += "\n";
    std::vector<std::u16string> defaults;
    for (const std::u16string_view key : kKeys) defaults.push_back(aFile.readString(u"_default", key, u""));
    for (const std::u16string& section : someSections) {
        for (std::size_t k = 0; k < std::size(kKeys); ++k) {
            out += escaped(section) + " / " + escaped(kKeys[k]) + ": [" +
                   escaped(aFile.readString(section, kKeys[k], u"<absent>")) + "]";
            if (!defaults[k].empty()) out += " [" + escaped(aFile.readString(section, kKeys[k], defaults[k])) + "]";
            out += "\n";
        }
    }
    return out;
}

// The names asked of both readers: every name either lists (the first few),
// the defaults section and one that is absent.
std::vector<std::u16string> sectionsToAsk(const IniFile& aBuilt, const IniFile& aPortable) {
    std::vector<std::u16string> names{u"_default", u"Absent"};
    for (const IniFile* file : {&aBuilt, &aPortable}) {
        for (const std::u16string& name : file->sectionNames()) {
            if (names.size() >= 6) break;
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

std::string differingLines(const std::string& aBuilt, const std::string& aPortable) {
    std::istringstream built(aBuilt);
    std::istringstream portable(aPortable);
    std::string out;
    std::string left;
    std::string right;
    for (;;) {
        left.clear();
        right.clear();
        const bool moreBuilt = static_cast<bool>(std::getline(built, left));
        const bool morePortable = static_cast<bool>(std::getline(portable, right));
        if (!moreBuilt && !morePortable) break;
        if (left != right) out += "  build:    " + left + "\n  portable: " + right + "\n";
    }
    return out;
}

TEST(IniDifferential, TheBuildsReaderReadsEveryFileAsThePortableReaderDoes) {
    const std::vector<IniVariant> variants = quelvane::testing::iniVariants(corpusDirectory(), 2000);
    ASSERT_TRUE(std::any_of(variants.begin(), variants.end(),
                            [](const IniVariant& aVariant) { return aVariant.name.starts_with("corpus-"); }))
        << "no corpus at " << corpusDirectory();
    const TempDirectory directory;
    std::size_t compared = 0;
    std::vector<std::pair<std::string, std::size_t>> excluded;
    for (const IniVariant& variant : variants) {
#ifdef _WIN32
        const auto known = std::find_if(std::begin(kKnownDifferences), std::end(kKnownDifferences),
                                        [&](const KnownDifference& aDifference) { return aDifference.applies(variant.bytes); });
        if (known != std::end(kKnownDifferences)) {
            const auto entry = std::find_if(excluded.begin(), excluded.end(),
                                            [&](const auto& anEntry) { return anEntry.first == known->name; });
            if (entry == excluded.end()) {
                excluded.emplace_back(known->name, 1);
            } else {
                ++entry->second;
            }
            continue;
        }
#endif
        const std::filesystem::path path = directory.write(variant.name + ".ini", variant.bytes);
        const std::unique_ptr<IniFile> built = openIniFile(path);
        const std::unique_ptr<IniFile> portable = portable::parseIniFile(variant.bytes);
        const std::vector<std::u16string> sections = sectionsToAsk(*built, *portable);
        const std::string builtDump = dump(*built, sections);
        const std::string portableDump = dump(*portable, sections);
        EXPECT_EQ(builtDump, portableDump) << variant.name << "\n  bytes: " << escapedBytes(variant.bytes) << "\n"
                                           << differingLines(builtDump, portableDump);
        std::filesystem::remove(path);
        ++compared;
    }
    std::cout << "compared " << compared << " files\n";
    for (const auto& [name, count] : excluded) std::cout << "left out " << count << " files: " << name << "\n";
}

}  // namespace
}  // namespace platform::ini_differential_test
