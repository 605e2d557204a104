// A line writer for tests: keeps every line (and raw bytes apart), and can be
// told to fail a write.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/line_writer.h"

namespace quelvane::testing {

class RecordingLineWriter final : public platform::LineWriter {
public:
    // The write of line number aLine (0-based) and every later one fail.
    void failFromLine(std::size_t aLine) { fFailFrom = aLine; }

    void writeLine(std::u16string_view aLine) override {
        if (fFailFrom && fLines.size() >= *fFailFrom) {
            throw std::system_error(ENOSPC, std::generic_category(), "write to standard output");
        }
        fLines.emplace_back(aLine);
    }

    // Raw output is kept as bytes, apart from the lines.
    void writeUtf8(std::string_view aBytes) override {
        if (fFailFrom && fLines.size() >= *fFailFrom) {
            throw std::system_error(ENOSPC, std::generic_category(), "write to standard output");
        }
        fBytes.append(aBytes);
    }

    const std::vector<std::u16string>& lines() const { return fLines; }
    const std::string& bytes() const { return fBytes; }

private:
    std::vector<std::u16string> fLines;
    std::string fBytes;
    std::optional<std::size_t> fFailFrom;
};

}  // namespace quelvane::testing
