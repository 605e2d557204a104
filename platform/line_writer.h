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

// Standard output, flushed at once. Windows: to a console as UTF-16 text
// (WriteConsoleW, so every character shows), to a file or pipe in the ANSI
// code page, lines ended by CR LF. Elsewhere UTF-8 ended by LF.
class StdoutLineWriter final : public LineWriter {
public:
    // aMissing: the process was started without standard output (see
    // occupyMissingStandardStreams); every write fails as one to a closed
    // stream does.
    explicit StdoutLineWriter(bool aMissing = false) : fMissing(aMissing) {}
    void writeLine(std::u16string_view aLine) override;

private:
    bool fMissing;
};

}  // namespace platform
