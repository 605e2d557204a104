// A rule file's bytes in lines, for a writer that changes one section and
// keeps every other byte as it was: the file's encoding (its byte-order mark,
// or none), its line endings, whatever else it holds, even bytes that are no
// text in its encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rule_file_text.h"

namespace quelvane {

class RuleFileEdit {
public:
    // The file's bytes; empty for a file that is not there yet.
    explicit RuleFileEdit(std::string someBytes);

    platform::RuleFileEncoding encoding() const { return fEncoding; }
    // The line ending its lines have: that of its first line that has one;
    // CR LF on Windows and LF elsewhere for a file that has none.
    std::u16string_view lineEnding() const { return fLineEnding; }
    const std::string& bytes() const { return fBytes; }

    // One section: its header's name, its lines as text (the header first),
    // and the bytes it spans, from its header to the end of its last line
    // that is neither blank nor a comment (what follows may be the next
    // section's comment).
    struct Section {
        std::u16string name;
        std::vector<std::u16string> lines;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    const std::vector<Section>& sections() const { return fSections; }

    // The file with aSection's bytes replaced by someLines, each ended by the
    // file's line ending.
    std::string replaced(const Section& aSection, const std::vector<std::u16string>& someLines) const;
    // The file with someLines after its end, a blank line between; a last
    // line without an ending gets one first.
    std::string appended(const std::vector<std::u16string>& someLines) const;
    // The file without aSection, and without the blank line before it.
    std::string removed(const Section& aSection) const;

private:
    struct Line {
        std::size_t begin = 0;    // its first byte
        std::size_t content = 0;  // bytes before its ending
        std::size_t end = 0;      // past its ending
    };
    std::u16string textOf(const Line& aLine) const;
    std::string encoded(const std::vector<std::u16string>& someLines) const;

    std::string fBytes;
    platform::RuleFileEncoding fEncoding;
    std::u16string fLineEnding;
    std::vector<Line> fLines;
    std::vector<Section> fSections;
};

}  // namespace quelvane
