// A program's output taken apart into lines, for the end-to-end tests.
#pragma once

#include <string>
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

}  // namespace quelvane::testing
