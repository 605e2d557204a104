// The sample rule file as "Edit rules" makes it when there is none: every
// rule commented out. A keeper applies a new rule file at once, and the
// sample's rules would rename the editor the user has just opened.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// aRules with a note at the top and every line of every rule section but
// the defaults section (which renames nothing) turned into a comment; blank
// lines and comments stay as they are. Line ends are kept.
std::string withRulesCommentedOut(std::string_view aRules);

}  // namespace platform
