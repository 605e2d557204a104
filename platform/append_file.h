// A file every write of which lands whole at its end, even while another
// process appends to it too (a second keeper telling the log that it found
// the first). A C runtime's append mode on Windows seeks to the end and then
// writes, and two processes doing that overwrite each other's lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

class AppendFile {
public:
    // Opens aFile, created when missing; throws std::system_error.
    explicit AppendFile(const std::filesystem::path& aFile);
    ~AppendFile();
    AppendFile(AppendFile&&) noexcept;
    AppendFile& operator=(AppendFile&&) noexcept;

    // someBytes at the end, in one write; throws std::system_error.
    void append(std::string_view someBytes);
    // The file's size, with what other processes appended.
    std::uintmax_t size() const;

private:
    struct Handle;
    std::unique_ptr<Handle> fHandle;
};

}  // namespace platform
