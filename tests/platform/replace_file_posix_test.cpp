// Replacing a file whole on a POSIX file system: through links, which stay
// links, with the file's permissions kept, and without a trace when the
// links cannot be followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/portable/link_target.h"
#include "platform/replace_file.h"

namespace {

// Exercises platform::replaceFileWhole and platform::followLinks on real files and symbolic links
// under the system's temporary directory. The fixture lays out real/quelvane.ini holding [old]
// before a test and removes the whole tree after it, so no test sees another's files. The tests
// then look at the disk itself: bytes, links, mode bits, and the number of entries in a folder,
// which gives away a temporary file left behind.
std::string bytesOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ReplaceFile : public ::testing::Test {
protected:
    ReplaceFile() {
        std::filesystem::create_directories(fDirectory / "real");
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before a test body starts.
        std::ofstream(fDirectory / "real" / "quelvane.ini", std::ios::binary) << "[old]\n";
    }
    ~ReplaceFile() override {
        // With an error_code a failed removal is ignored; the throwing overload would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(fDirectory, ignored);
    }
    std::size_t entriesIn(const std::filesystem::path& aFolder) const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(aFolder), {}));
    }

    // The process id keeps test processes running side by side out of each other's directory.
    const std::filesystem::path fDirectory =
        std::filesystem::temp_directory_path() / ("quelvane-replace-" + std::to_string(::getpid()));
};

TEST_F(ReplaceFile, AChainOfLinksStaysAndTheFileAtItsEndIsReplaced) {
    // A relative link to a relative link, as a dotfile manager leaves them.
    std::filesystem::create_symlink("real/quelvane.ini", fDirectory / "middle.ini");
    std::filesystem::create_symlink("middle.ini", fDirectory / "quelvane.ini");
    // Each relative target counts from the folder of its link: quelvane.ini leads to middle.ini,
    // and that to real/quelvane.ini.
    ASSERT_EQ(platform::followLinks(fDirectory / "quelvane.ini"), fDirectory / "real" / "quelvane.ini");

    ASSERT_TRUE(platform::replaceFileWhole(fDirectory / "quelvane.ini", "[new]\n"));

    EXPECT_TRUE(std::filesystem::is_symlink(fDirectory / "quelvane.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(fDirectory / "middle.ini"));
    EXPECT_EQ(bytesOf(fDirectory / "real" / "quelvane.ini"), "[new]\n");
    EXPECT_EQ(entriesIn(fDirectory / "real"), 1U) << "a temporary file was left beside the file";
}

TEST_F(ReplaceFile, TheFilesPermissionsAreKept) {
    const std::filesystem::path file = fDirectory / "real" / "quelvane.ini";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(platform::replaceFileWhole(file, "[new]\n"));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // st_mode also holds the file type; the mask leaves the permission, set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0600U);
}

TEST_F(ReplaceFile, LinksInALoopAreRefusedAndNothingIsWritten) {
    std::filesystem::create_symlink("b.ini", fDirectory / "a.ini");
    std::filesystem::create_symlink("a.ini", fDirectory / "b.ini");
    EXPECT_EQ(platform::followLinks(fDirectory / "a.ini"), std::nullopt);

    EXPECT_THROW(platform::replaceFileWhole(fDirectory / "a.ini", "[new]\n"), std::system_error);
    EXPECT_EQ(entriesIn(fDirectory), 3U) << "only real/, a.ini and b.ini";
}

TEST_F(ReplaceFile, ACheckThatFailsLeavesTheOldFile) {
    const std::filesystem::path file = fDirectory / "real" / "quelvane.ini";
    // The check compares the written bytes with other text and so returns false: a refusal is
    // reported by the return value, not by an exception.
    EXPECT_FALSE(platform::replaceFileWhole(file, "[new]\n", [](const std::filesystem::path& aWritten) {
        return bytesOf(aWritten) == "[something else]\n";
    }));
    EXPECT_EQ(bytesOf(file), "[old]\n");
    EXPECT_EQ(entriesIn(fDirectory / "real"), 1U);
}

}  // namespace
