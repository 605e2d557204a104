// Where the rule file is looked for: beside the executable, then (Linux) in
// the user's XDG configuration directory.
#include "tool/rules/rule_file_location.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quelvane {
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
            locateRuleFile(fs::path(kRoot + "opt/tools"), {underRoot(c.xdgConfigHome), underRoot(c.home)},
                           [&](const fs::path& aPath) { return present.count(aPath) > 0; });
        std::vector<fs::path> expected;
        for (const std::string& p : c.expectedCandidates) expected.push_back(fs::path(kRoot + p));
        EXPECT_EQ(location.candidates, expected) << c.what;
        EXPECT_EQ(location.found, c.expectedFound) << c.what;
        // The file a run reads: the one found, else the one beside the executable.
        EXPECT_EQ(location.path(), expected.at(c.expectedFound.value_or(0))) << c.what;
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
    // Windows keeps to the file beside the executable.
    const RuleFileLocation location = locateRuleFile(tools);
    EXPECT_EQ(location.candidates, std::vector<fs::path>{tools / "quelvane.ini"});
    EXPECT_EQ(location.found, std::nullopt);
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
}  // namespace quelvane
