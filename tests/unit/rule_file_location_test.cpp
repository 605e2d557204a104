// Where the rule file is looked for: beside the executable, then in the
// user's own configuration directory (XDG on Linux, %APPDATA% on Windows).
#include "tool/rules/rule_file_location.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quelvane::rule_file_location_test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const std::string kRoot = "C:\\";
#else
const std::string kRoot = "/";
#endif

struct LocationCase {
    const char* what;
    std::optional<std::string> xdgConfigHome;  // below kRoot, unless it starts with "rel:"
    std::optional<std::string> home;
    std::set<std::string> present;              // below kRoot
    std::vector<std::string> expectedCandidates;  // below kRoot
    std::optional<std::size_t> expectedFound;
};

std::optional<std::string> underRoot(const std::optional<std::string>& aValue) {
    if (!aValue || aValue->empty()) return aValue;
    if (aValue->starts_with("rel:")) return aValue->substr(4);
    return kRoot + *aValue;
}

TEST(RuleFileLocation, BesideTheExecutableFirstThenTheUserConfigurationDirectory) {
    const std::string exe = "opt/tools/quelvane.ini";
    const std::string xdg = "cfg/quelvane/quelvane.ini";
    const std::string dotConfig = "home/u/.config/quelvane/quelvane.ini";
    const LocationCase cases[] = {
        {"a file beside the executable wins", "cfg", "home/u", {exe, xdg}, {exe, xdg}, 0},
        {"none beside it: XDG_CONFIG_HOME's", "cfg", "home/u", {xdg, dotConfig}, {exe, xdg}, 1},
        {"XDG_CONFIG_HOME set replaces ~/.config", "cfg", "home/u", {dotConfig}, {exe, xdg}, std::nullopt},
        {"XDG_CONFIG_HOME with a trailing slash", "cfg/", "home/u", {xdg}, {exe, xdg}, 1},
        {"XDG_CONFIG_HOME unset: ~/.config", std::nullopt, "home/u", {dotConfig}, {exe, dotConfig}, 1},
        {"XDG_CONFIG_HOME empty: ~/.config", "", "home/u", {dotConfig}, {exe, dotConfig}, 1},
        {"XDG_CONFIG_HOME relative is ignored", "rel:cfg", "home/u", {dotConfig}, {exe, dotConfig}, 1},
        {"nothing anywhere", std::nullopt, "home/u", {}, {exe, dotConfig}, std::nullopt},
        {"no HOME, no XDG_CONFIG_HOME", std::nullopt, std::nullopt, {exe}, {exe}, 0},
        {"HOME empty", std::nullopt, "", {}, {exe}, std::nullopt},
        {"HOME relative", std::nullopt, "rel:home/u", {"home/u/.config/quelvane/quelvane.ini"}, {exe}, std::nullopt},
        {"XDG_CONFIG_HOME alone", "cfg", std::nullopt, {xdg}, {exe, xdg}, 1},
    };
    for (const LocationCase& c : cases) {
        std::set<fs::path> present;
        for (const std::string& p : c.present) present.insert(fs::path(kRoot + p));
        const RuleFileLocation location =
            locateRuleFile(fs::path(kRoot + "opt/tools"), {underRoot(c.xdgConfigHome), underRoot(c.home), std::nullopt},
                           [&](const fs::path& aPath) { return present.count(aPath) > 0; });
        std::vector<fs::path> expected;
        for (const std::string& p : c.expectedCandidates) expected.push_back(fs::path(kRoot + p));
        EXPECT_EQ(location.candidates, expected) << c.what;
        EXPECT_EQ(location.found, c.expectedFound) << c.what;
        // The file a run reads: the one found, else the one beside the executable.
        EXPECT_EQ(location.path(), expected.at(c.expectedFound.value_or(0))) << c.what;
    }
}

// Windows: beside the executable (a portable copy), then the user's roaming
// application data, where a user of C:\Program Files\quelvane may write.
TEST(RuleFileLocation, BesideTheExecutableFirstThenTheUsersApplicationData) {
    const fs::path tools = fs::path(kRoot + "Program Files/quelvane");
    const fs::path beside = tools / "quelvane.ini";
    const fs::path appData = fs::path(kRoot + "Users/u/AppData/Roaming");
    const fs::path own = appData / "quelvane" / "quelvane.ini";
    struct AppDataCase {
        const char* what;
        std::optional<fs::path> appData;
        std::set<fs::path> present;
        std::vector<fs::path> expectedCandidates;
        std::optional<std::size_t> expectedFound;
        fs::path expectedToWrite;
    };
    const AppDataCase cases[] = {
        {"a file beside the executable wins", appData, {beside, own}, {beside, own}, 0, beside},
        {"none beside it: the user's own", appData, {own}, {beside, own}, 1, own},
        {"none anywhere: the user's own is the one to make", appData, {}, {beside, own}, std::nullopt, own},
        {"no application data folder: beside the executable alone", std::nullopt, {}, {beside}, std::nullopt, beside},
        {"a relative folder is ignored", fs::path("AppData"), {}, {beside}, std::nullopt, beside},
    };
    for (const AppDataCase& c : cases) {
        const RuleFileLocation location = locateRuleFile(
            tools, {std::nullopt, std::nullopt, c.appData}, [&](const fs::path& aPath) { return c.present.count(aPath) > 0; });
        EXPECT_EQ(location.candidates, c.expectedCandidates) << c.what;
        EXPECT_EQ(location.found, c.expectedFound) << c.what;
        // A run reads the one found, else reports the one beside the executable missing.
        EXPECT_EQ(location.path(), c.expectedCandidates.at(c.expectedFound.value_or(0))) << c.what;
        EXPECT_EQ(location.fileToWrite(), c.expectedToWrite) << c.what;
    }
}

TEST(RuleFileLocation, ReadsTheEnvironmentAndFilesOfThisProcess) {
    const testing::TempDirectory root;
    const fs::path tools = root.path() / "tools";
    const fs::path config = root.path() / "config";
    fs::create_directories(tools);
    fs::create_directories(config / "quelvane");
    root.write("config/quelvane/quelvane.ini", "[r]\n");
    const testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", config.string());
    const testing::ScopedEnvironment home("HOME", (root.path() / "home").string());

#ifdef _WIN32
    // Windows reads no XDG variable: beside the executable, then %APPDATA%.
    const fs::path appData = root.path() / "Roaming";
    const testing::ScopedEnvironment roaming("APPDATA", appData.string());
    const RuleFileLocation none = locateRuleFile(tools);
    EXPECT_EQ(none.candidates, (std::vector<fs::path>{tools / "quelvane.ini", appData / "quelvane" / "quelvane.ini"}));
    EXPECT_EQ(none.found, std::nullopt);
    fs::create_directories(appData / "quelvane");
    root.write("Roaming/quelvane/quelvane.ini", "[r]\n");
    EXPECT_EQ(locateRuleFile(tools).found, 1u);
    root.write("tools/quelvane.ini", "[r]\n");
    EXPECT_EQ(locateRuleFile(tools).found, 0u);
#else
    EXPECT_EQ(locateRuleFile(tools).path(), config / "quelvane" / "quelvane.ini");

    // A directory of that name is no rule file, nor is a link to nothing.
    fs::create_directory(tools / "quelvane.ini");
    EXPECT_EQ(locateRuleFile(tools).found, 1u);
    fs::remove(tools / "quelvane.ini");
    fs::create_symlink(root.path() / "nowhere", tools / "quelvane.ini");
    EXPECT_EQ(locateRuleFile(tools).found, 1u);
    fs::remove(tools / "quelvane.ini");

    // Anything else beside the executable is the rule file, so that reading
    // it says why it cannot be read instead of quietly taking another.
    ASSERT_EQ(mkfifo((tools / "quelvane.ini").c_str(), 0600), 0);
    EXPECT_EQ(locateRuleFile(tools).found, 0u);
    fs::remove(tools / "quelvane.ini");
    root.write("tools/quelvane.ini", "[r]\n");
    EXPECT_EQ(locateRuleFile(tools).path(), tools / "quelvane.ini");
#endif
}

}  // namespace
}  // namespace quelvane::rule_file_location_test
