// The keeper's log file: real files in a temporary directory.
#include "platform/log_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/append_file.h"
#include "tests/support/output_lines.h"
#include "tests/support/temp_directory.h"

namespace platform::log_file_writer_test {
namespace {

using quelvane::testing::TempDirectory;

std::string readFile(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's lines without their time stamps, each checked to have one.
std::vector<std::string> linesOf(const std::filesystem::path& aPath, const std::string& aLineEnd) {
    static const std::regex stamped(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) (.*))");
    std::vector<std::string> lines;
    const std::string text = readFile(aPath);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(aLineEnd, start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unended line in " << aPath << ": " << text.substr(start);
            break;
        }
        const std::string line = text.substr(start, end - start);
        std::smatch parts;
        if (std::regex_match(line, parts, stamped)) {
            lines.push_back(parts[2]);
        } else {
            ADD_FAILURE() << "no time stamp: " << line;
        }
        start = end + aLineEnd.size();
    }
    return lines;
}

class LogFileWriterTest : public ::testing::Test {
protected:
    std::filesystem::path log() const { return fDirectory.path() / "quelvane" / "quelvane.log"; }
    std::filesystem::path oldLog() const { return fDirectory.path() / "quelvane" / "quelvane.log.1"; }

    TempDirectory fDirectory;
};

TEST_F(LogFileWriterTest, EachLineBehindTheLocalTimeAsUtf8WrittenThroughAtOnce) {
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        std::filesystem::remove_all(log().parent_path());
        LogFileWriter writer(log(), lineEnd);
        writer.writeLine(u"Processing Editor");
        // On disk before the writer goes: a keeper killed hard keeps its log.
        EXPECT_EQ(linesOf(log(), lineEnd), std::vector<std::string>{"Processing Editor"});
        writer.writeLine(u"-- Success");
        writer.writeLine(u"caf\u00e9 \u2603");
        EXPECT_EQ(linesOf(log(), lineEnd),
                  (std::vector<std::string>{"Processing Editor", "-- Success", "caf\xC3\xA9 \xE2\x98\x83"}));
        EXPECT_EQ(writer.problem(), u"");
    }
}

TEST_F(LogFileWriterTest, ALaterKeeperAppendsToTheLog) {
    LogFileWriter(log(), "\n").writeLine(u"first");
    LogFileWriter(log(), "\n").writeLine(u"second");
    EXPECT_EQ(linesOf(log(), "\n"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(LogFileWriterTest, PastTheLimitTheLogStartsAfreshAndOneOldFileIsKept) {
    // Each line is 30 bytes with its stamp and end: "YYYY-MM-DD HH:MM:SS " + 9 + "\n".
    constexpr std::uintmax_t limit = 100;
    LogFileWriter writer(log(), "\n", limit);
    for (int i = 0; i < 12; ++i) {
        const std::string number = std::to_string(10000 + i).substr(1);
        writer.writeLine(u"line " + std::u16string(number.begin(), number.end()));
    }
    // Three lines of 30 bytes fit in 100; the fourth starts a new file.
    EXPECT_EQ(linesOf(oldLog(), "\n"), (std::vector<std::string>{"line 0006", "line 0007", "line 0008"}));
    EXPECT_EQ(linesOf(log(), "\n"), (std::vector<std::string>{"line 0009", "line 0010", "line 0011"}));
    EXPECT_LE(std::filesystem::file_size(log()), limit);
    EXPECT_FALSE(std::filesystem::exists(log().string() + ".2"));
}

TEST_F(LogFileWriterTest, ALineLongerThanTheLimitStillGetsWritten) {
    LogFileWriter writer(log(), "\n", 50);
    writer.writeLine(std::u16string(80, u'x'));
    writer.writeLine(u"next");
    EXPECT_EQ(linesOf(oldLog(), "\n"), std::vector<std::string>{std::string(80, 'x')});
    EXPECT_EQ(linesOf(log(), "\n"), std::vector<std::string>{"next"});
}

TEST_F(LogFileWriterTest, ALogThatCannotBeWrittenSaysWhyAndStopsNothing) {
    // Its directory's place is taken by a file.
    fDirectory.write("quelvane", "not a directory");
    LogFileWriter writer(log(), "\n");
    EXPECT_NO_THROW(writer.writeLine(u"Processing Editor"));
    EXPECT_NE(writer.problem().find(u"cannot write "), std::u16string::npos);
    EXPECT_NE(writer.problem().find(u"quelvane.log - "), std::u16string::npos);
    // Written once it can be.
    std::filesystem::remove(fDirectory.path() / "quelvane");
    writer.writeLine(u"-- Success");
    EXPECT_EQ(linesOf(log(), "\n"), std::vector<std::string>{"-- Success"});
    EXPECT_EQ(writer.problem(), u"");
}

// A second keeper, started while one runs, writes its line to the same log:
// writers at once must neither overwrite nor tear each other's lines.
TEST_F(LogFileWriterTest, WritersAppendingAtOnceKeepEveryLineWhole) {
    std::filesystem::create_directories(log().parent_path());
    constexpr int kLines = 400;
    const auto appendMany = [this](const std::string& aWriter) {
        AppendFile file(log());
        for (int i = 0; i < kLines; ++i) file.append(aWriter + " line " + std::to_string(i) + "\n");
    };
    std::thread first(appendMany, "first");
    std::thread second(appendMany, "second");
    first.join();
    second.join();

    const std::string text = readFile(log());
    std::vector<std::string> lines = quelvane::testing::splitLines(text);
    std::vector<std::string> expected;
    for (const std::string writer : {"first", "second"}) {
        for (int i = 0; i < kLines; ++i) expected.push_back(writer + " line " + std::to_string(i));
    }
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(AppendFile(log()).size(), text.size());
}

}  // namespace
}  // namespace platform::log_file_writer_test
