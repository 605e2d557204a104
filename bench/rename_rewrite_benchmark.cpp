// quelvane /RENAME into a rule file of 1,000 sections, on the in-memory
// desktop: the whole act (the catalogue, the file read, the section chosen,
// the file written beside and read back, renamed into place, the window
// renamed), each round renaming the same window again, so that its earlier
// section is replaced in the middle of the file. Also counts the bytes
// outside that section that differ from before: there must be none.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/line_writer.h"
#include "platform/text_encoding.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/authoring/rename_window.h"

namespace {

class NoLines final : public platform::LineWriter {
public:
    void writeLine(std::u16string_view) override {}
};

class HeldClaim final : public platform::KeeperClaim {};

std::string contentsOf(const std::filesystem::path& aFile) {
    std::ifstream file(aFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Sections like a user's: a few keys each, every tenth with a comment.
std::string sections(int aFirst, int aCount) {
    std::string text;
    for (int i = aFirst; i < aFirst + aCount; ++i) {
        if (i % 10 == 0) text += "; rules of app " + std::to_string(i) + "\r\n";
        text += "[App " + std::to_string(i) + "]\r\nexe=app" + std::to_string(i) + ".exe\r\ntitle=* - App " +
                std::to_string(i) + "\r\nmatch=wildcard\r\nsettitle=[" + std::to_string(i) + "] %title%\r\n\r\n";
    }
    return text;
}

void renameIntoAThousandSections(benchmark::State& aState) {
    quelvane::testing::TempDirectory directory;
    const std::string before = sections(0, 500);
    const std::string after = sections(500, 500);
    quelvane::testing::TestDesktop desktop;
    for (int i = 0; i < 200; ++i) desktop.add(u"app" + platform::fromUtf8(std::to_string(i)) + u".exe", u"Doc - App", u"AppWindow");
    const platform::WindowHandle shell = desktop.add(u"xterm", u"~", u"XTerm");
    quelvane::KeeperLink noKeeper;
    noKeeper.claim = [] { return std::make_unique<HeldClaim>(); };
    NoLines output;
    const std::filesystem::path ruleFile = directory.path() / "quelvane.ini";
    // The window's section in the middle of the file, written by /RENAME itself.
    directory.write("quelvane.ini", before);
    quelvane::runRename(desktop, shell, u"Start", nullptr, ruleFile, noKeeper, output);
    const std::string withSection = contentsOf(ruleFile) + after;
    directory.write("quelvane.ini", withSection);
    const std::size_t sectionEnd = withSection.size() - after.size();

    int round = 0;
    std::size_t changedOutside = 0;
    for (auto _ : aState) {
        const int status =
            quelvane::runRename(desktop, shell, u"Shell " + platform::fromUtf8(std::to_string(++round)), nullptr,
                                ruleFile, noKeeper, output);
        if (status != 0) aState.SkipWithError("the rename failed");
        aState.PauseTiming();
        const std::string now = contentsOf(ruleFile);
        if (!now.starts_with(before) || !now.ends_with(after)) ++changedOutside;
        aState.ResumeTiming();
    }
    aState.counters["sections"] = 1001;
    aState.counters["file_bytes"] = static_cast<double>(sectionEnd + after.size());
    aState.counters["rounds_with_bytes_changed_outside"] = static_cast<double>(changedOutside);
}
BENCHMARK(renameIntoAThousandSections)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
