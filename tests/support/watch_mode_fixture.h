// quelvane /WATCH run on the in-memory desktop along a timeline: the
// desktop's timeline plays what applications and the user do; when it is
// over, the user stops the run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/program/program.h"

namespace quelvane::testing {

using Lines = std::vector<std::u16string>;

inline constexpr std::u16string_view kSuccess = u"-- Success";
inline constexpr std::u16string_view kNotFound = u"** Could not find window for this section";
inline constexpr std::u16string_view kNoRuleFile = u"** No configuration file (quelvane.ini) found in application directory";

// A rule file in a directory of its own, the desktop, and what the run wrote.
class WatchRun {
public:
    void writeRules(std::string_view aText) const { directory.write("quelvane.ini", aText); }

    // Saves new rules the way editors do: a new file renamed over the old one.
    void saveRules(std::string_view aText) {
        directory.write("quelvane.ini.new", aText);
        std::filesystem::rename(directory.path() / "quelvane.ini.new", directory.path() / "quelvane.ini");
        desktop.touchRuleFile();
    }

    // Runs "quelvane /WATCH" to the end of the timeline; returns the lines
    // after the banner and "Finding windows...", whole.
    Lines watchLines() {
        const std::u16string executable = (directory.path() / "quelvane").u16string();
        EXPECT_EQ(runProgram({u"/watch"}, executable, desktop, output), 0);
        const Lines& all = output.lines();
        EXPECT_GE(all.size(), 2u);
        EXPECT_EQ(all.at(1), u"Finding windows...");
        return Lines(all.begin() + 2, all.end());
    }

    // The same, as the outcomes of the sections: each success without the
    // window and change it names, and without the last line, the one that
    // says why the keeper stopped (both are checked on their own).
    Lines watch() {
        Lines lines = watchLines();
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_TRUE(lines.back().starts_with(u"-- Stopped by ")) << platform::toUtf8(lines.back());
            lines.pop_back();
        }
        for (std::u16string& line : lines) {
            if (line.starts_with(u"-- Success - [")) line.resize(kSuccess.size());
        }
        return lines;
    }

    std::u16string titleOf(platform::WindowHandle aHandle) const { return desktop.window(aHandle).spec.title; }
    // What the keeper kept: the title when the run was asked to stop, before
    // it gave the titles back (the title now while it runs).
    std::u16string keptTitleOf(platform::WindowHandle aHandle) const { return desktop.titleAtStop(aHandle); }

    // Checks at anOffset that aHandle has aTitle.
    void expectTitleAt(std::chrono::milliseconds anOffset, platform::WindowHandle aHandle, std::u16string aTitle) {
        desktop.at(anOffset, [this, aHandle, aTitle, anOffset] {
            EXPECT_EQ(titleOf(aHandle), aTitle) << "at " << anOffset.count() << " ms";
        });
    }

    TempDirectory directory;
    TestDesktop desktop;
    RecordingLineWriter output;
};

class WatchModeFixture : public ::testing::Test, public WatchRun {};

}  // namespace quelvane::testing
