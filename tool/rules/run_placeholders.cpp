#include "tool/rules/run_placeholders.h"

#include <algorithm>

#include "platform/run_identity.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {

RunFacts RunFacts::ofThisProcess() {
    return RunFacts{platform::hostNameOfThisMachine(), platform::userNameOfThisProcess(),
                    [](std::u16string_view aName) { return platform::environmentVariableOfThisProcess(aName); }};
}

RunPlaceholder runPlaceholderAt(std::u16string_view aText) {
    if (aText.empty() || aText.front() != u'%') return {};
    for (const std::u16string_view name : {std::u16string_view(u"host"), std::u16string_view(u"user")}) {
        if (aText.size() >= name.size() + 2 && aText[name.size() + 1] == u'%' &&
            unitWindowFinder::sameTextAscii(aText.substr(1, name.size()), name)) {
            return {name.size() + 2, std::u16string(name)};
        }
    }
    constexpr std::u16string_view kEnvironment = u"env:";
    if (aText.size() < kEnvironment.size() + 3 ||
        !unitWindowFinder::sameTextAscii(aText.substr(1, kEnvironment.size()), kEnvironment)) {
        return {};
    }
    const std::size_t close = aText.find(u'%', kEnvironment.size() + 1);
    if (close == std::u16string_view::npos || close == kEnvironment.size() + 1) return {};
    return {close + 1, u"env:" + std::u16string(aText.substr(kEnvironment.size() + 1, close - kEnvironment.size() - 1))};
}

RunValues runValuesOf(std::u16string_view aPattern, const RunFacts& someFacts) {
    RunValues run;
    for (std::size_t percent = aPattern.find(u'%'); percent != std::u16string_view::npos;
         percent = aPattern.find(u'%', percent + 1)) {
        const RunPlaceholder placeholder = runPlaceholderAt(aPattern.substr(percent));
        if (placeholder.length == 0) continue;
        const bool known = std::any_of(run.values.begin(), run.values.end(),
                                       [&](const auto& aValue) { return aValue.first == placeholder.key; });
        if (!known) {
            std::u16string value;
            if (placeholder.key == u"host") {
                value = someFacts.host;
            } else if (placeholder.key == u"user") {
                value = someFacts.user;
            } else {
                const std::u16string name = placeholder.key.substr(4);
                const std::optional<std::u16string> set =
                    someFacts.environment ? someFacts.environment(name) : std::nullopt;
                if (set) {
                    value = *set;
                } else {
                    run.unsetVariables.push_back(name);
                }
            }
            run.values.emplace_back(placeholder.key, std::move(value));
        }
        // What a placeholder spans is never the start of another.
        percent += placeholder.length - 1;
    }
    return run;
}

}  // namespace quelvane
