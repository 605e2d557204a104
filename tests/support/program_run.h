// runProgram as the entry point calls it, from a test: the command line read
// into its mode, the executable given as a path or a source that may throw,
// the desktop as one the test holds open or an opener that may throw.
#pragma once

#include <concepts>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tool/program/program.h"

namespace quelvane {

// Both convert implicitly, so that a test passes what it has.
class ExecutableForTest {
public:
    template <typename Path>
        requires std::constructible_from<std::filesystem::path, const Path&>
    ExecutableForTest(const Path& aPath)
        : fSource([path = std::filesystem::path(aPath)] { return path; }) {}

    template <typename Source>
        requires std::is_invocable_r_v<std::filesystem::path, Source&>
    ExecutableForTest(Source aSource) : fSource(std::move(aSource)) {}

    const ExecutablePathSource& source() const { return fSource; }

private:
    ExecutablePathSource fSource;
};

class DesktopForTest {
public:
    DesktopForTest(platform::Desktop& aDesktop)
        : fOpen([&aDesktop]() -> platform::Desktop& { return aDesktop; }) {}

    template <typename Opener>
        requires std::is_invocable_r_v<platform::Desktop&, Opener&>
    DesktopForTest(Opener anOpen) : fOpen(std::move(anOpen)) {}

    const DesktopOpener& opener() const { return fOpen; }

private:
    DesktopOpener fOpen;
};

// A session of the test's own: no keeper runs in it, so every watch claims
// it, and no real keeper on this machine is asked anything.
inline KeeperLink keeperOfNoSession() {
    return {[] { return std::make_unique<platform::KeeperClaim>(); },
            [](platform::KeeperCommand) { return platform::KeeperAnswer::noKeeper; }};
}

inline int runProgram(const std::vector<std::u16string>& someArguments, const ExecutableForTest& anExecutable,
                      const DesktopForTest& aDesktop, platform::LineWriter& anOutput,
                      platform::LineWriter* aNotes = nullptr) {
    return runProgram(readCommandLine(someArguments), anExecutable.source(), aDesktop.opener(), anOutput,
                      keeperOfNoSession(), aNotes);
}

}  // namespace quelvane
