// What a title may say of the run itself: %host% (this machine's host name),
// %user% (the user quelvane runs as) and %env:NAME% (its environment
// variable NAME). They are the same for every window, so a rule reads them
// once, when it is read from the rule file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_catalogue/regex_pattern.h"

namespace quelvane {

// Where the run's values come from.
struct RunFacts {
    std::u16string host;
    std::u16string user;
    std::function<std::optional<std::u16string>(std::u16string_view)> environment;

    // This process's, read now.
    static RunFacts ofThisProcess();
};

// What the run placeholders of one new title put in.
struct RunValues {
    // "host", "user" and "env:NAME" (NAME as written) with their values; only
    // those the title names.
    unitWindowFinder::TNamedGroups values;
    // Each NAME of a %env:NAME% that is not set (it puts in nothing), once, in title order.
    std::vector<std::u16string> unsetVariables;
    bool operator==(const RunValues&) const = default;
};

// The values aPattern's run placeholders put in, from someFacts.
RunValues runValuesOf(std::u16string_view aPattern, const RunFacts& someFacts);

// The length of the run placeholder at the start of aText ("%host%",
// "%user%", "%env:NAME%"), and its key in RunValues::values; 0 when none starts there.
struct RunPlaceholder {
    std::size_t length = 0;
    std::u16string key;
};
RunPlaceholder runPlaceholderAt(std::u16string_view aText);

}  // namespace quelvane
