#include "tool/rule_processing.h"

#include <cstdio>
#include <system_error>

#include "platform/error_text.h"
#include "platform/executable_path.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

constexpr std::u16string_view kRuleFileName = u"quelvane.ini";
constexpr std::u16string_view kDefaultSection = u"_default";

std::u16string ruleFilePath(std::u16string_view anApplicationDirectory) {
    std::u16string path(anApplicationDirectory);
    if (path.empty() || !platform::isPathDelimiter(path.back())) path += platform::pathDelimiter();
    path += kRuleFileName;
    return path;
}

std::u16string hexErrorCode(std::uint32_t aCode) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(aCode));
    return std::u16string(digits, digits + 8);
}

void processSection(const std::u16string& aSection, const platform::IniFile& aRules,
                    const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                    platform::LineWriter& anOutput) {
    if (unitWindowFinder::asciiUpperCase(aSection) == u"_DEFAULT") return;
    anOutput.writeLine(u"Processing " + aSection);

    const auto withDefault = [&](std::u16string_view aKey) {
        return aRules.readString(aSection, aKey, aRules.readString(kDefaultSection, aKey, u""));
    };
    const std::u16string exe = withDefault(u"exe");
    const std::u16string title = withDefault(u"title");
    const std::u16string windowClass = withDefault(u"class");
    const std::u16string newTitle = aRules.readString(aSection, u"settitle", u"");

    if (exe.empty() && title.empty() && windowClass.empty()) {
        anOutput.writeLine(u"** No search criteria specified for section");
        return;
    }
    if (newTitle.empty()) {
        anOutput.writeLine(u"** Not 'settitle' for section");
        return;
    }
    const unitWindowFinder::TWindowRec* window = aFinder.getWindow(exe, title, windowClass);
    if (window == nullptr) {
        anOutput.writeLine(u"** Could not find window for this section");
        return;
    }
    const std::optional<std::uint32_t> failure = aDesktop.setWindowText(window->currentHandle(), newTitle);
    if (failure) {
        anOutput.writeLine(u"** Failed to set title - Last Error 0x" + hexErrorCode(*failure));
    } else {
        anOutput.writeLine(u"-- Success");
    }
}

}  // namespace

void processRules(std::u16string_view anApplicationDirectory, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    const std::u16string path = ruleFilePath(anApplicationDirectory);
    if (!platform::fileExists(path)) {
        anOutput.writeLine(u"** No configuration file (quelvane.ini) found in application directory");
        return;
    }
    std::unique_ptr<platform::IniFile> rules;
    try {
        rules = platform::openIniFile(path);
    } catch (const std::system_error& anError) {
        // The file is there but cannot be read: say so rather than run no rule.
        anOutput.writeLine(u"** Could not read configuration file " + path + u" - " + platform::errorText(anError));
        return;
    }
    processRuleFile(*rules, aFinder, aDesktop, anOutput);
}

void processRuleFile(const platform::IniFile& aRules, const unitWindowFinder::TWindowFinder& aFinder,
                     platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    for (const std::u16string& section : aRules.sectionNames()) {
        processSection(section, aRules, aFinder, aDesktop, anOutput);
    }
}

}  // namespace quelvane
