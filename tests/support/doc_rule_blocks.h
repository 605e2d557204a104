// The rule-file examples of a documentation page, as the page has them: each
// ```ini block with the level-2 heading it stands under, so that a test runs
// the rules a reader copies, word for word.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quelvane::testing {

struct DocRuleBlock {
    std::string heading;  // without the "## "
    std::string text;     // the block's lines, each ending in "\n"
    // The block's first line: its first section, e.g. "[Chrome pages]".
    std::string firstLine() const { return text.substr(0, text.find('\n')); }
};

// The page at aPath whole; empty when it cannot be read.
inline std::string docPageText(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::vector<DocRuleBlock> docRuleBlocks(const std::string& aPageText) {
    std::vector<DocRuleBlock> blocks;
    std::istringstream lines(aPageText);
    std::string heading;
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inBlock) {
            if (line == "```") {
                inBlock = false;
            } else {
                blocks.back().text += line + "\n";
            }
        } else if (line.starts_with("## ")) {
            heading = line.substr(3);
        } else if (line == "```ini") {
            inBlock = true;
            blocks.push_back({heading, ""});
        }
    }
    return blocks;
}

}  // namespace quelvane::testing
