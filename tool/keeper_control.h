// One keeper per session, from the command line: /RELOAD and /STOP ask the
// running keeper, and a /WATCH that finds one running asks it to read its
// rule file again rather than start a second keeper beside it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/line_writer.h"
#include "platform/session_keeper.h"

namespace quelvane {

inline constexpr std::u16string_view kNoKeeper = u"** No keeper is running";
inline constexpr std::u16string_view kKeeperHoldsTheTitles =
    u"** A keeper is running and would take its titles back: /STOP it first (it gives them back as it ends)";
inline constexpr std::u16string_view kKeeperAlreadyRunning =
    u"-- A keeper is already running; it was told to read its rule file again";

// How the tool reaches the session's keeper: the platform's means, or a test's.
struct KeeperLink {
    std::function<std::unique_ptr<platform::KeeperClaim>()> claim = [] { return platform::claimKeeper(); };
    std::function<platform::KeeperAnswer(platform::KeeperCommand)> tell = [](platform::KeeperCommand aCommand) {
        return platform::tellKeeper(aCommand);
    };
};

// /RELOAD (aCommand reload) or /STOP (stop, which waits for the keeper to
// end): writes one line and returns the exit status, 0 when a keeper
// answered, 1 when none runs or it did not end in time.
int askKeeper(platform::KeeperCommand aCommand, const KeeperLink& aLink, platform::LineWriter& anOutput);

// For /WATCH: the claim this run keeps while it watches. Without one, a
// keeper runs already and has been told to reload (said in one line, exit
// status 0), or one holds the session and does not answer (a "** " line, 1).
struct WatchClaim {
    std::unique_ptr<platform::KeeperClaim> claim;
    int exitStatus = 0;
};
WatchClaim claimOrReload(const KeeperLink& aLink, platform::LineWriter& anOutput);

}  // namespace quelvane
