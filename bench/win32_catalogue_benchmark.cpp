// quelvane.exe /LIST on real Win32 windows (under Wine here), run as a user
// runs it: a process of its own, listing windows another process owns. This
// program owns the windows and keeps answering their messages while it times
// three separate processes from start to end: quelvane.exe /LIST, the floor
// (win32_list_floor.exe: enumerates, reads the same properties, one process
// snapshot, one line per window, nothing else) and an empty process (the
// floor started with --start-only: what starting a process costs).
// Timed by hand (median of several runs, interleaved so that all three see
// the same machine): Google Benchmark is not built for mingw on this machine.
// Prints the rows of a Markdown table; bench/sections.md has the text around
// them.
//
// Usage: win32_catalogue_benchmark PATH-TO-quelvane.exe [RUNS]   (9 runs, after two rounds of warm-up)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/win32/test_windows.h"

namespace {

using quelvane::win32test::ProcessResult;
using quelvane::win32test::ToolCopy;

constexpr const wchar_t* kClassName = L"QvListBench";

struct Timed {
    double milliseconds = 0;
    std::size_t lines = 0;
};

// One run of anExecutable, started and waited for while this thread answers
// its windows; the lines it wrote.
Timed timeRun(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
              const std::filesystem::path& aDirectory) {
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = quelvane::win32test::runPumping(anExecutable, someArguments, aDirectory);
    Timed timed;
    timed.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result.exitCode != 0) {
        throw std::runtime_error(anExecutable.filename().string() + " ended with " + std::to_string(result.exitCode) +
                                 ": " + result.errors);
    }
    timed.lines = static_cast<std::size_t>(std::count(result.output.begin(), result.output.end(), '\n'));
    return timed;
}

double median(std::vector<double> someTimes) {
    std::sort(someTimes.begin(), someTimes.end());
    return someTimes[someTimes.size() / 2];
}

std::size_t desktopWindows() {
    std::size_t count = 0;
    EnumDesktopWindows(
        GetThreadDesktop(GetCurrentThreadId()),
        [](HWND, LPARAM aCount) {
            ++*reinterpret_cast<std::size_t*>(aCount);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) throw std::runtime_error("usage: win32_catalogue_benchmark PATH-TO-quelvane.exe [RUNS]");
        quelvane::win32test::setToolUnderTest(argv[1]);
        const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
        // Copies in directories of their own: no rule file beside them.
        const ToolCopy quelvane(quelvane::win32test::toolUnderTest());
        const ToolCopy floor(quelvane::win32test::ownExecutable().parent_path() / L"win32_list_floor.exe",
                             L"win32_list_floor.exe");
        quelvane::win32test::registerWindowClass(kClassName);
        std::vector<std::unique_ptr<quelvane::win32test::OwnedWindow>> windows;
        for (const std::size_t target : {std::size_t{500}, std::size_t{2000}}) {
            while (windows.size() < target) {
                const std::wstring title =
                    L"Bench window " + std::to_wstring(windows.size()) + L" - a realistic title";
                windows.push_back(
                    std::make_unique<quelvane::win32test::OwnedWindow>(kClassName, title, WS_OVERLAPPEDWINDOW));
            }
            std::vector<double> empty, floorTimes, listTimes;
            std::size_t floorLines = 0, listLines = 0;
            // Warm-up rounds, not counted: Wine's first starts of a program
            // (and the server's first reads of new windows) cost far more.
            for (int round = 0; round < 2; ++round) {
                timeRun(floor.executable(), L"--start-only", floor.directory());
                timeRun(floor.executable(), L"", floor.directory());
                timeRun(quelvane.executable(), L"/LIST", quelvane.directory());
            }
            for (int run = 0; run < runs; ++run) {
                empty.push_back(timeRun(floor.executable(), L"--start-only", floor.directory()).milliseconds);
                const Timed floorRun = timeRun(floor.executable(), L"", floor.directory());
                floorTimes.push_back(floorRun.milliseconds);
                floorLines = floorRun.lines;
                const Timed listRun = timeRun(quelvane.executable(), L"/LIST", quelvane.directory());
                listTimes.push_back(listRun.milliseconds);
                listLines = listRun.lines;
            }
            const std::size_t onDesktop = desktopWindows();
            const double start = median(empty), floorTime = median(floorTimes), listTime = median(listTimes);
            const auto perWindow = [&](double aTime) { return (aTime - start) / static_cast<double>(onDesktop); };
            std::printf("| %zu (%zu on the desktop) | %.1f | %.1f (%zu lines) | %.1f (%zu lines) | %.2f | %.3f | %.3f | %.2f |\n",
                        target, onDesktop, start, floorTime, floorLines, listTime, listLines, listTime / floorTime,
                        perWindow(floorTime), perWindow(listTime), perWindow(listTime) / perWindow(floorTime));
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception& anError) {
        std::fprintf(stderr, "win32_catalogue_benchmark: %s\n", anError.what());
        return 1;
    }
}
