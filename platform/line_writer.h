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

// Standard output, flushed at once. Windows: to a console as UTF-16 text
// (WriteConsoleW, so every character shows), to a file or pipe in the ANSI
// code page, lines ended by CR LF. Elsewhere UTF-8 ended by LF.
// writeUtf8 puts the bytes out unchanged on every platform, except to a
// Windows console, which gets their text as the lines do.
class StdoutLineWriter final : public LineWriter {
public:
    // aMissing: the process was started without standard output (see
    // occupyMissingStandardStreams); every write fails as one to a closed
    // stream does.
    explicit StdoutLineWriter(bool aMissing = false) : fMissing(aMissing) {}
    void writeLine(std::u16string_view aLine) override;
    void writeUtf8(std::string_view aBytes) override;

private:
    void writeAll(std::string_view someBytes);

    bool fMissing;
    bool fStopped = false;  // a stop came while the output took nothing: the rest is let go
};

}  // namespace platform
