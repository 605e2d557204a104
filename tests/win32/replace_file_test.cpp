// Replacing a file whole while another program reads it, on the real file
// system: a reader that did not share deletion keeps the rename out while it
// holds the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#include "platform/replace_file.h"
#include "platform/win32/unique_handle.h"

namespace {

std::string bytesOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ReplaceFileWhileRead : public ::testing::Test {
protected:
    ReplaceFileWhileRead() {
        std::filesystem::create_directories(fDirectory);
        std::ofstream(fFile, std::ios::binary) << "[old]\r\n";
    }
    ~ReplaceFileWhileRead() override {
        std::error_code ignored;
        std::filesystem::remove_all(fDirectory, ignored);
    }
    // Opened as std::ifstream and most readers open it: reading and writing shared, deletion not.
    platform::win32::UniqueHandle reader() const {
        return platform::win32::UniqueHandle(CreateFileW(fFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    std::size_t filesInDirectory() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(fDirectory), {}));
    }

    const std::filesystem::path fDirectory =
        std::filesystem::temp_directory_path() / ("quelvane-replace-" + std::to_string(GetCurrentProcessId()));
    const std::filesystem::path fFile = fDirectory / "quelvane.ini";
};

// A short read, as a viewer's or a scanner's: the new bytes are in place once it ends.
TEST_F(ReplaceFileWhileRead, AShortReadDelaysTheReplacement) {
    platform::win32::UniqueHandle held = reader();
    ASSERT_TRUE(held);
    std::thread closer([&held] {
        Sleep(300);
        held = platform::win32::UniqueHandle();
    });
    EXPECT_NO_THROW(EXPECT_TRUE(platform::replaceFileWhole(fFile, "[new]\r\n")));
    closer.join();
    EXPECT_EQ(bytesOf(fFile), "[new]\r\n");
    EXPECT_EQ(filesInDirectory(), 1u);  // no temporary file left
}

// A reader that never lets go: the system's answer, the old file as it was, no temporary file.
TEST_F(ReplaceFileWhileRead, AReaderThatKeepsTheFileLeavesItAsItWas) {
    const platform::win32::UniqueHandle held = reader();
    ASSERT_TRUE(held);
    EXPECT_THROW(platform::replaceFileWhole(fFile, "[new]\r\n"), std::system_error);
    EXPECT_EQ(bytesOf(fFile), "[old]\r\n");
    EXPECT_EQ(filesInDirectory(), 1u);
}

}  // namespace
