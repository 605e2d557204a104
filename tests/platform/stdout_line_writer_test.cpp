// The real standard-output writer, with standard output pointed at files.
#include "platform/line_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform::stdout_line_writer_test {
namespace {

std::string readFile(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifdef _WIN32

// Points standard output at aHandle for the life of the object.
class StdoutRedirect {
public:
    explicit StdoutRedirect(HANDLE aHandle) : fSaved(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, aHandle);
    }
    ~StdoutRedirect() { SetStdHandle(STD_OUTPUT_HANDLE, fSaved); }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

private:
    HANDLE fSaved;
};

TEST(StdoutLineWriter, WritesAnsiCodePageLinesEndedByCrLfWhenRedirected) {
    const auto path = std::filesystem::temp_directory_path() / "quelvane-writer-test.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        StdoutRedirect redirect(file);
        StdoutLineWriter writer;
        writer.writeLine(u"[a.exe] - Title - {Class}");
        writer.writeLine(u"");
        writer.writeLine(u"caf\u00e9");
    }
    CloseHandle(file);
    const std::string bytes = readFile(path);
    std::filesystem::remove(path);
    const std::string expectedStart = "[a.exe] - Title - {Class}\r\n\r\ncaf";
    ASSERT_EQ(bytes.substr(0, expectedStart.size()), expectedStart);
    if (GetACP() == 1252) {
        EXPECT_EQ(bytes.substr(expectedStart.size()), "\xE9\r\n");
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(StdoutLineWriter, AFailedWriteThrowsTheSystemError) {
    const auto path = std::filesystem::temp_directory_path() / "quelvane-readonly-test.txt";
    std::ofstream(path) << "x";
    HANDLE readOnly = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    {
        StdoutRedirect redirect(readOnly);
        StdoutLineWriter writer;
        try {
            writer.writeLine(u"lost");
            ADD_FAILURE() << "the write did not fail";
        } catch (const std::system_error& anError) {
            EXPECT_NE(anError.code().value(), 0);
            EXPECT_TRUE(std::string(anError.what()).starts_with("write to standard output: ")) << anError.what();
        }
    }
    CloseHandle(readOnly);
    std::filesystem::remove(path);
}

#else

// Points file descriptor 1 at aPath for the life of the object.
class StdoutRedirect {
public:
    StdoutRedirect(const char* aPath, int aFlags) : fSaved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int target = open(aPath, aFlags, 0600);
        if (target >= 0) {
            dup2(target, STDOUT_FILENO);
            close(target);
        }
    }
    ~StdoutRedirect() {
        dup2(fSaved, STDOUT_FILENO);
        close(fSaved);
    }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

private:
    int fSaved;
};

TEST(StdoutLineWriter, WritesUtf8LinesEndedByLf) {
    const auto path = std::filesystem::temp_directory_path() / "quelvane-writer-test.txt";
    {
        StdoutRedirect redirect(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        StdoutLineWriter writer;
        writer.writeLine(u"[a.exe] - Title - {Class}");
        writer.writeLine(u"");
        writer.writeLine(u"caf\u00e9 \u0416");
    }
    EXPECT_EQ(readFile(path), "[a.exe] - Title - {Class}\n\ncaf\xC3\xA9 \xD0\x96\n");
    std::filesystem::remove(path);
}

TEST(StdoutLineWriter, AFailedWriteThrowsTheSystemError) {
    StdoutRedirect redirect("/dev/full", O_WRONLY);
    StdoutLineWriter writer;
    try {
        writer.writeLine(u"lost");
        ADD_FAILURE() << "the write did not fail";
    } catch (const std::system_error& anError) {
        EXPECT_EQ(anError.code().value(), ENOSPC);
        EXPECT_TRUE(std::string(anError.what()).starts_with("write to standard output: ")) << anError.what();
    }
}

#endif

TEST(StdoutLineWriter, WithoutStandardOutputEveryWriteFails) {
    StdoutLineWriter writer(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            writer.writeLine(u"lost");
            ADD_FAILURE() << "the write did not fail";
        } catch (const std::system_error& anError) {
            EXPECT_NE(anError.code().value(), 0);
            EXPECT_TRUE(std::string(anError.what()).starts_with("write to standard output: ")) << anError.what();
        }
    }
}

}  // namespace
}  // namespace platform::stdout_line_writer_test
