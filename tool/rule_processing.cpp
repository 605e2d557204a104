#include "tool/rule_processing.h"

namespace quelvane {

void processRules(std::u16string_view, const unitWindowFinder::TWindowFinder&, platform::Desktop&,
                  platform::LineWriter&) {}

}  // namespace quelvane
