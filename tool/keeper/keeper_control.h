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
    u"** A keeper holds this session but does not answer: its titles cannot be given back while it runs";
inline constexpr std::u16string_view kKeeperPaused =
    u"-- The keeper was paused: it gives its titles back and keeps none until resumed (quelvane /WATCH or its menu's "
    u"Resume resumes it)";
// A paused keeper resumes (and says so in its own lines); one that is not
// paused takes the resume as said and done.
inline constexpr std::u16string_view kKeeperAlreadyRunning =
    u"-- A keeper is already running; it was told to resume if paused, and to read its rule file again";
inline constexpr std::u16string_view kKeeperDoesNotAnswer =
    u"** The keeper runs but did not answer within 5 s (stopped or stuck): it takes the request only if it answers "
    u"again";
inline constexpr std::u16string_view kAnotherKeeperDoesNotAnswer =
    u"** Another keeper holds this session but does not answer";

// How the tool reaches the session's keeper: the platform's means, or a test's.
struct KeeperLink {
    std::function<std::unique_ptr<platform::KeeperClaim>()> claim = [] { return platform::claimKeeper(); };
    std::function<platform::KeeperAnswer(platform::KeeperCommand)> tell = [](platform::KeeperCommand aCommand) {
        return platform::tellKeeper(aCommand);
    };
    // A window no rule can name, held or let go (platform::WindowHoldRequest).
    std::function<platform::KeeperAnswer(platform::WindowHoldRequest)> tellAboutWindow =
        [](platform::WindowHoldRequest aRequest) { return platform::tellKeeper(aRequest); };
};

// /RELOAD (aCommand reload) or /STOP (stop, which waits for the keeper to
// end): writes one line and returns the exit status, 0 when a keeper
// answered, 1 when none runs, it does not answer, or it did not end in time.
int askKeeper(platform::KeeperCommand aCommand, const KeeperLink& aLink, platform::LineWriter& anOutput);

// For /WATCH: the claim this run keeps while it watches. Without one, a
// keeper runs already and has been told to resume, if paused, and to reload
// (said in one line, exit status 0), or one holds the session and does not
// answer (a "** " line, 1).
struct WatchClaim {
    std::unique_ptr<platform::KeeperClaim> claim;
    int exitStatus = 0;
};
WatchClaim claimOrReload(const KeeperLink& aLink, platform::LineWriter& anOutput);

// For /RESTORE: the claim this run keeps while it gives titles back (so no
// keeper starts meanwhile), or, with a keeper running, that keeper told to
// pause, which gives its own titles back (said in one line). Neither: a
// keeper holds the session but does not answer (its "** " line). When the
// claim cannot be looked at (its place is not the user's alone), the titles
// are given back without it, and a "** " line says why.
struct RestoreClaim {
    std::unique_ptr<platform::KeeperClaim> claim;
    bool keeperPaused = false;
    bool unclaimed = false;  // given back without a claim
    bool goesOn() const { return claim != nullptr || keeperPaused || unclaimed; }
};
RestoreClaim claimOrPause(const KeeperLink& aLink, platform::LineWriter& anOutput);

}  // namespace quelvane
