#include "tool/keeper/keeper_control.h"

#include <system_error>

#include "platform/text_encoding.h"
#include "tool/rules/display_text.h"

namespace quelvane {
namespace {

// A keeper that ends between a failed claim and the request leaves the
// place free: claimed again, a few times at most.
constexpr int kClaimTries = 3;

// A keeper that answers is paused as ever; else the titles are given back all the same.
RestoreClaim restoreWithoutClaim(const KeeperLink& aLink, const std::system_error& aReason,
                                 platform::LineWriter& anOutput) {
    try {
        const platform::KeeperAnswer paused = aLink.tell(platform::KeeperCommand::pause);
        if (paused == platform::KeeperAnswer::done) {
            anOutput.writeLine(kKeeperPaused);
            return {nullptr, true};
        }
        if (paused == platform::KeeperAnswer::noAnswer) {
            anOutput.writeLine(kKeeperHoldsTheTitles);
            return {};
        }
    } catch (const std::system_error&) {
        // No keeper can be reached there either: nothing to pause.
    }
    anOutput.writeLine(u"** No keeper can be kept from starting meanwhile (" +
                       displayText(platform::fromUtf8(aReason.what())) + u"); the titles are given back all the same");
    return {nullptr, false, true};
}

}  // namespace

int askKeeper(platform::KeeperCommand aCommand, const KeeperLink& aLink, platform::LineWriter& anOutput) {
    const bool stop = aCommand == platform::KeeperCommand::stop;
    switch (aLink.tell(aCommand)) {
    case platform::KeeperAnswer::noKeeper:
        anOutput.writeLine(kNoKeeper);
        return 1;
    case platform::KeeperAnswer::stillRunning:
        anOutput.writeLine(u"** The keeper was told to end, but still runs after 5 s");
        return 1;
    case platform::KeeperAnswer::noAnswer:
        anOutput.writeLine(kKeeperDoesNotAnswer);
        return 1;
    case platform::KeeperAnswer::done:
        break;
    }
    anOutput.writeLine(stop ? u"-- The keeper has ended" : u"-- The keeper was told to read its rule file again");
    return 0;
}

WatchClaim claimOrReload(const KeeperLink& aLink, platform::LineWriter& anOutput) {
    for (int attempt = 0; attempt < kClaimTries; ++attempt) {
        if (std::unique_ptr<platform::KeeperClaim> claim = aLink.claim()) return {std::move(claim), 0};
        // A keeper paused (by /RESTORE, say) is started again: that is what
        // the user asks for by starting one.
        const platform::KeeperAnswer resumed = aLink.tell(platform::KeeperCommand::resume);
        if (resumed == platform::KeeperAnswer::noAnswer) break;
        const platform::KeeperAnswer reloaded = aLink.tell(platform::KeeperCommand::reload);
        if (reloaded == platform::KeeperAnswer::done) {
            anOutput.writeLine(kKeeperAlreadyRunning);
            return {nullptr, 0};
        }
        if (reloaded == platform::KeeperAnswer::noAnswer) break;
    }
    anOutput.writeLine(kAnotherKeeperDoesNotAnswer);
    return {nullptr, 1};
}

RestoreClaim claimOrPause(const KeeperLink& aLink, platform::LineWriter& anOutput) {
    for (int attempt = 0; attempt < kClaimTries; ++attempt) {
        std::unique_ptr<platform::KeeperClaim> claim;
        try {
            claim = aLink.claim();
        } catch (const std::system_error& anError) {
            // Giving titles back needs no lock: a place for it that cannot be
            // trusted (or made) only means no keeper can be kept out meanwhile.
            return restoreWithoutClaim(aLink, anError, anOutput);
        }
        if (claim) return {std::move(claim), false};
        const platform::KeeperAnswer paused = aLink.tell(platform::KeeperCommand::pause);
        if (paused == platform::KeeperAnswer::done) {
            anOutput.writeLine(kKeeperPaused);
            return {nullptr, true};
        }
        // Asked again, it would not answer either: said at once.
        if (paused == platform::KeeperAnswer::noAnswer) break;
    }
    anOutput.writeLine(kKeeperHoldsTheTitles);
    return {};
}

}  // namespace quelvane
