// A program's output taken apart into lines, for the end-to-end tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvane::testing {

// The lines of anOutput, each without anEnd; a last line without anEnd counts too.
inline std::vector<std::string> splitLines(const std::string& anOutput, const std::string& anEnd = "\n") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < anOutput.size()) {
        const std::size_t end = anOutput.find(anEnd, start);
        lines.push_back(anOutput.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + anEnd.size();
    }
    return lines;
}

// The lines of anOutput that begin with aPrefix, in order.
inline std::vector<std::string> linesStartingWith(const std::string& anOutput, const std::string& aPrefix) {
    std::vector<std::string> selected;
    for (std::string& line : splitLines(anOutput)) {
        if (line.starts_with(aPrefix)) selected.push_back(std::move(line));
    }
    return selected;
}

// A keeper's line as its outcome alone: a success that names its window and
// change ("-- Success - [EXE] 'OLD' -> 'NEW'") is "-- Success". Tests of
// what the lines name check them whole.
inline std::string outcomeOf(std::string aLine) {
    constexpr std::string_view kNamedSuccess = "-- Success - [";
    if (aLine.starts_with(kNamedSuccess) && aLine.find("] '") != std::string::npos && aLine.ends_with("'")) {
        aLine.resize(kNamedSuccess.size() - 4);
    }
    return aLine;
}

inline std::vector<std::string> outcomesOf(std::vector<std::string> someLines) {
    for (std::string& line : someLines) line = outcomeOf(std::move(line));
    return someLines;
}

}  // namespace quelvane::testing
