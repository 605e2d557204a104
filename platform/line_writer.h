// Where the tool's lines go. Every write is checked: a failed write throws
// std::system_error, which ends the run.
#pragma once

#include <string_view>

namespace platform {

class LineWriter {
public:
    virtual ~LineWriter() = default;
    virtual void writeLine(std::u16string_view aLine) = 0;
};

// Standard output: UTF-16 text converted for the platform (Windows: the
// console's output code page, or the ANSI code page when redirected, lines
// ended by CR LF; elsewhere UTF-8 ended by LF), flushed at once.
class StdoutLineWriter final : public LineWriter {
public:
    void writeLine(std::u16string_view aLine) override;
};

}  // namespace platform
