// Where the tool's lines go. Every write is checked: a failed write throws
// std::system_error, which ends the run.
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/text_encoding.h"

namespace platform {

class LineWriter {
public:
    virtual ~LineWriter() = default;
    virtual void writeLine(std::u16string_view aLine) = 0;

    // Output that must be UTF-8 whatever the platform's text encoding (a
    // JSON document): the bytes as they are, no conversion, no line end added.
    // A writer that only keeps lines takes them as lines of text.
    virtual void writeUtf8(std::string_view aBytes) {
        std::size_t start = 0;
        while (start < aBytes.size()) {
            const std::size_t end = std::min(aBytes.find('\n', start), aBytes.size());
            writeLine(fromUtf8(aBytes.substr(start, end - start)));
            start = end + 1;
        }
    }
};

// Standard output: UTF-16 text converted for the platform (Windows: the
// console's output code page, or the ANSI code page when redirected, lines
// ended by CR LF; elsewhere UTF-8 ended by LF), flushed at once.
class StdoutLineWriter final : public LineWriter {
public:
    void writeLine(std::u16string_view aLine) override;
    void writeUtf8(std::string_view aBytes) override;
};

}  // namespace platform
