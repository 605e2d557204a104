// Adding lines to a rule file on Windows so that the profile service reads
// them back as written: in the file's own encoding, told by its byte-order
// mark (UTF-8, UTF-16), else in the ANSI code page, as the service reads a
// file without a mark; a missing file is made, without a mark.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

class RuleFileAppender {
public:
    // Looks at the file's first bytes now; throws std::system_error when a
    // file that is there cannot be read.
    explicit RuleFileAppender(std::filesystem::path aRuleFile);

    // Whether aCharacter (one code point) is carried by the file's encoding.
    bool carries(std::u16string_view aCharacter) const;

    // someLines at the end, each ended by CR LF; throws std::system_error.
    void append(const std::vector<std::u16string>& someLines) const;

private:
    enum class Encoding { ansi, utf8, utf16le, utf16be };

    std::filesystem::path fRuleFile;
    Encoding fEncoding = Encoding::ansi;
};

}  // namespace platform::win32
