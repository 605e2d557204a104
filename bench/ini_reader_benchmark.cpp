// Reading a rule file from disk with the portable reader, for files shaped
// like real ones and for the shapes that cost the most per byte: what it
// costs in time, and its peak heap against the file's size. The heap is
// counted by replacing the global allocation functions in this program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/heap_peak.h"
#include "platform/ini_file.h"
#include "tests/support/temp_directory.h"

namespace {

constexpr std::size_t kFileSize = 16 * 1024 * 1024;

// aPiece(i) repeated up to kFileSize bytes, after aHead.
template <typename Piece>
std::string fill(const std::string& aHead, Piece aPiece) {
    std::string text = aHead;
    for (std::size_t i = 0; text.size() < kFileSize; ++i) text += aPiece(i);
    text.resize(kFileSize);
    return text;
}

std::string shaped(int aShape) {
    switch (aShape) {
        case 0:  // rules as people write them
            return fill("", [](std::size_t i) {
                const std::string n = std::to_string(i);
                return "; rule " + n + "\r\n[Editor " + n + "]\r\nexe=notepad.exe\r\ntitle=Untitled - Notepad " + n +
                       "\r\nclass=Notepad\r\nsettitle=Scratch pad " + n + "\r\n\r\n";
            });
        case 1:  // the shortest section headers, of a few names
            return fill("", [](std::size_t i) { return "[" + std::to_string(i % 10) + "]\n"; });
        case 2:  // the shortest keys, no "="
            return fill("[S]\n", [](std::size_t i) { return std::string(1, static_cast<char>('a' + i % 26)) + "\n"; });
        case 3:  // the shortest keys all of other names, no "="
            return fill("[S]\n", [](std::size_t i) {
                std::string name;
                for (std::size_t n = i; name.empty() || n > 0; n /= 36) name += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
                return name + "\n";
            });
        case 4:  // the shortest section headers, all of other names
            return fill("", [](std::size_t i) {
                std::string name;
                for (std::size_t n = i; name.empty() || n > 0; n /= 36) name += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
                return "[" + name + "]\n";
            });
        case 5:  // one line
            return "[S]\nexe=" + std::string(kFileSize - 9, 'v');
        default:  // NUL bytes, as a sparse file reads
            return std::string(kFileSize, '\0');
    }
}

const char* const kShapeNames[] = {"rules",         "short headers",  "short keys",
                                   "short keys, all other names", "short headers, all other names",
                                   "one long line", "NUL bytes"};

void readRuleFile(benchmark::State& aState) {
    const int shape = static_cast<int>(aState.range(0));
    const quelvane::testing::TempDirectory directory;
    const auto path = directory.write("quelvane.ini", shaped(shape));
    std::size_t peak = 0;
    for (auto _ : aState) {
        const std::size_t before = bench::startHeapPeak();
        const auto file = platform::openIniFile(path);
        const auto sections = file->sectionNames();
        benchmark::DoNotOptimize(file->readString(sections.empty() ? u"S" : sections.back(), u"exe", u""));
        peak = std::max(peak, bench::heapPeak() - before);
    }
    aState.SetLabel(kShapeNames[shape]);
    aState.SetBytesProcessed(aState.iterations() * static_cast<std::int64_t>(kFileSize));
    aState.counters["peak_heap_per_file_byte"] = static_cast<double>(peak) / kFileSize;
}

BENCHMARK(readRuleFile)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
