// A keeper's lines in a file of their own, for a program without a console:
// each line behind the local date and time, written through at once, and the
// file started afresh when it grows past a limit, the one before kept beside
// it as NAME.1. A line that cannot be written is dropped, never fatal: a log
// must not stop the keeper it records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/line_writer.h"

namespace platform {

inline constexpr std::uintmax_t kLogFileLimit = 1u << 20;

class LogFileWriter final : public LineWriter {
public:
    // aFile's directory is created when missing. aLineEnd: "\r\n" for
    // Windows' editors, "\n" elsewhere.
    LogFileWriter(std::filesystem::path aFile, std::string aLineEnd, std::uintmax_t aLimit = kLogFileLimit);

    // Appends the line, as UTF-8; never throws for a file that cannot be written.
    void writeLine(std::u16string_view aLine) override;

    const std::filesystem::path& file() const { return fFile; }
    // Why the last line could not be written; empty while they all were.
    const std::u16string& problem() const { return fProblem; }

private:
    void open();
    void startAfresh();

    std::filesystem::path fFile;
    std::string fLineEnd;
    std::uintmax_t fLimit;
    std::optional<AppendFile> fLog;  // none while it cannot be opened
    std::u16string fProblem;
};

// The local date and time as "YYYY-MM-DD HH:MM:SS".
std::string localTimestamp();

}  // namespace platform
