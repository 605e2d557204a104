// A fresh directory under the system's temporary directory, removed with the object.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quelvane::testing {

class TempDirectory {
public:
    TempDirectory() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        fPath = std::filesystem::temp_directory_path() /
                ("quelvane-test-" + std::to_string(stamp) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(fPath);
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return fPath; }

    // Writes aBytes, exactly, to the file aName in this directory.
    std::filesystem::path write(const std::string& aName, std::string_view aBytes) const {
        const std::filesystem::path file = fPath / aName;
        std::ofstream(file, std::ios::binary).write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
        return file;
    }

private:
    std::filesystem::path fPath;
};

// aText as UTF-16 little-endian bytes behind a byte-order mark.
inline std::string utf16LeWithBom(std::u16string_view aText) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : aText) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace quelvane::testing
