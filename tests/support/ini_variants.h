// Rule files for holding two INI readers up against each other: the fuzz
// corpus of the INI reader, turned into each encoding, and generated files
// that mix section, key, comment, quote, blank and encoding variants.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quelvane::testing {

struct IniVariant {
    std::string name;   // unique, usable as a file name
    std::string bytes;  // the file's content
};

// Every file of aCorpusDirectory as it is, with a UTF-8 byte-order mark, as
// UTF-16 (each byte one unit) and with its bytes beyond ASCII made '?'; then
// aGeneratedCount generated files. The same files on every run and platform.
std::vector<IniVariant> iniVariants(const std::filesystem::path& aCorpusDirectory, std::size_t aGeneratedCount);

}  // namespace quelvane::testing
