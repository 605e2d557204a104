// /RELOAD, /STOP and a second /WATCH against a stand-in for the session's
// keeper: what is asked of it, what is written, the exit status.
#include "tool/keeper/keeper_control.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <system_error>

#include "tests/support/recording_line_writer.h"

namespace quelvane::keeper_control_test {
namespace {

using platform::KeeperAnswer;
using platform::KeeperCommand;
using Lines = std::vector<std::u16string>;

// Answers from a script, and keeps what it was asked.
struct ScriptedKeeper {
    ScriptedKeeper(std::deque<bool> someClaims, std::deque<KeeperAnswer> someAnswers)
        : claims(std::move(someClaims)), answers(std::move(someAnswers)) {}

    std::deque<bool> claims;           // whether each claim succeeds
    std::deque<KeeperAnswer> answers;  // the answer to each request
    std::vector<KeeperCommand> asked;
    int claimed = 0;

    KeeperLink link() {
        return {[this]() -> std::unique_ptr<platform::KeeperClaim> {
                    ++claimed;
                    const bool granted = claims.at(0);
                    claims.pop_front();
                    return granted ? std::make_unique<platform::KeeperClaim>() : nullptr;
                },
                [this](KeeperCommand aCommand) {
                    asked.push_back(aCommand);
                    const KeeperAnswer answer = answers.at(0);
                    answers.pop_front();
                    return answer;
                }};
    }
};

TEST(AskKeeper, ReloadAndStopSayWhatTheKeeperAnswered) {
    const struct {
        KeeperCommand command;
        KeeperAnswer answer;
        const char16_t* line;
        int status;
    } cases[] = {
        {KeeperCommand::reload, KeeperAnswer::done, u"-- The keeper was told to read its rule file again", 0},
        {KeeperCommand::reload, KeeperAnswer::noKeeper, u"** No keeper is running", 1},
        {KeeperCommand::stop, KeeperAnswer::done, u"-- The keeper has ended", 0},
        {KeeperCommand::stop, KeeperAnswer::noKeeper, u"** No keeper is running", 1},
        {KeeperCommand::stop, KeeperAnswer::stillRunning, u"** The keeper was told to end, but still runs after 5 s", 1},
        {KeeperCommand::reload, KeeperAnswer::noAnswer, kKeeperDoesNotAnswer.data(), 1},
        {KeeperCommand::stop, KeeperAnswer::noAnswer, kKeeperDoesNotAnswer.data(), 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(&testCase - cases);
        ScriptedKeeper keeper({}, {testCase.answer});
        testing::RecordingLineWriter output;
        EXPECT_EQ(askKeeper(testCase.command, keeper.link(), output), testCase.status);
        EXPECT_EQ(output.lines(), Lines{testCase.line});
        EXPECT_EQ(keeper.asked, std::vector<KeeperCommand>{testCase.command});
        EXPECT_EQ(keeper.claimed, 0);
    }
}

TEST(ClaimOrReload, TheFirstKeeperClaimsTheSessionAndWritesNothing) {
    ScriptedKeeper keeper({true}, {});
    testing::RecordingLineWriter output;
    const WatchClaim claim = claimOrReload(keeper.link(), output);
    EXPECT_NE(claim.claim, nullptr);
    EXPECT_TRUE(output.lines().empty());
    EXPECT_TRUE(keeper.asked.empty());
}

// Told to resume first: a keeper paused (by /RESTORE, say) keeps titles again.
TEST(ClaimOrReload, ASecondKeeperTellsTheFirstToResumeAndReloadAndEnds) {
    ScriptedKeeper keeper({false}, {KeeperAnswer::done, KeeperAnswer::done});
    testing::RecordingLineWriter output;
    const WatchClaim claim = claimOrReload(keeper.link(), output);
    EXPECT_EQ(claim.claim, nullptr);
    EXPECT_EQ(claim.exitStatus, 0);
    EXPECT_EQ(output.lines(), Lines{u"-- A keeper is already running; it was told to resume if paused, and to read its rule file again"});
    EXPECT_EQ(keeper.asked, (std::vector<KeeperCommand>{KeeperCommand::resume, KeeperCommand::reload}));
}

TEST(ClaimOrReload, AKeeperThatEndedMeanwhileLeavesTheSessionToThisOne) {
    ScriptedKeeper keeper({false, true}, {KeeperAnswer::noKeeper, KeeperAnswer::noKeeper});
    testing::RecordingLineWriter output;
    EXPECT_NE(claimOrReload(keeper.link(), output).claim, nullptr);
    EXPECT_TRUE(output.lines().empty());
    EXPECT_EQ(keeper.claimed, 2);
}

TEST(ClaimOrReload, AHolderThatNeverAnswersIsReportedAfterAFewTries) {
    ScriptedKeeper keeper({false, false, false}, std::deque<KeeperAnswer>(6, KeeperAnswer::noKeeper));
    testing::RecordingLineWriter output;
    const WatchClaim claim = claimOrReload(keeper.link(), output);
    EXPECT_EQ(claim.claim, nullptr);
    EXPECT_EQ(claim.exitStatus, 1);
    EXPECT_EQ(output.lines(), Lines{u"** Another keeper holds this session but does not answer"});
    EXPECT_EQ(keeper.claimed, 3);
}

// A keeper that runs but takes no request (stopped, stuck) is said at once:
// asking it again would only wait as long again.
TEST(ClaimOrReload, AKeeperThatDoesNotAnswerIsSaidAtOnce) {
    const struct {
        const char* name;
        std::deque<KeeperAnswer> answers;
        std::vector<KeeperCommand> asked;
    } cases[] = {
        {"the resume", {KeeperAnswer::noAnswer}, {KeeperCommand::resume}},
        {"the reload", {KeeperAnswer::done, KeeperAnswer::noAnswer}, {KeeperCommand::resume, KeeperCommand::reload}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedKeeper keeper({false}, testCase.answers);
        testing::RecordingLineWriter output;
        const WatchClaim claim = claimOrReload(keeper.link(), output);
        EXPECT_EQ(claim.claim, nullptr);
        EXPECT_EQ(claim.exitStatus, 1);
        EXPECT_EQ(output.lines(), Lines{std::u16string(kAnotherKeeperDoesNotAnswer)});
        EXPECT_EQ(keeper.asked, testCase.asked);
        EXPECT_EQ(keeper.claimed, 1);
    }
}

TEST(ClaimOrPause, RestoreClaimsTheSessionOrPausesTheKeeperThatHasIt) {
    const struct {
        const char* name;
        std::deque<bool> claims;
        std::deque<KeeperAnswer> answers;
        bool claimed, paused;
        Lines lines;
        std::vector<KeeperCommand> asked;
    } cases[] = {
        {"no keeper", {true}, {}, true, false, {}, {}},
        {"a keeper runs", {false}, {KeeperAnswer::done}, false, true, {std::u16string(kKeeperPaused)}, {KeeperCommand::pause}},
        {"it ended meanwhile", {false, true}, {KeeperAnswer::noKeeper}, true, false, {}, {KeeperCommand::pause}},
        {"it never answers",
         {false, false, false},
         std::deque<KeeperAnswer>(3, KeeperAnswer::noKeeper),
         false,
         false,
         {std::u16string(kKeeperHoldsTheTitles)},
         std::vector<KeeperCommand>(3, KeeperCommand::pause)},
        {"it runs but does not take the request: said at once, not asked again",
         {false},
         {KeeperAnswer::noAnswer},
         false,
         false,
         {std::u16string(kKeeperHoldsTheTitles)},
         {KeeperCommand::pause}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedKeeper keeper(testCase.claims, testCase.answers);
        testing::RecordingLineWriter output;
        const RestoreClaim claim = claimOrPause(keeper.link(), output);
        EXPECT_EQ(claim.claim != nullptr, testCase.claimed);
        EXPECT_EQ(claim.keeperPaused, testCase.paused);
        EXPECT_EQ(output.lines(), testCase.lines);
        EXPECT_EQ(keeper.asked, testCase.asked);
    }
}

// A lock place another user made first (or that cannot be made) keeps no
// titles from being given back: a keeper that answers is paused as ever,
// and without one the titles are given back all the same, said in one line.
TEST(ClaimOrPause, AClaimThatCannotBeLookedAtStopsNoRestore) {
    const std::system_error untrusted(EPERM, std::generic_category(), "/tmp/quelvane-0 is not a directory of this user's alone");
    const struct {
        const char* name;
        std::optional<KeeperAnswer> answer;  // none: telling throws too
        bool paused;
        Lines lines;
    } cases[] = {
        {"a keeper answers", KeeperAnswer::done, true, {std::u16string(kKeeperPaused)}},
        {"none answers",
         KeeperAnswer::noKeeper,
         false,
         {u"** No keeper can be kept from starting meanwhile (/tmp/quelvane-0 is not a directory of this user's "
          u"alone: Operation not permitted); the titles are given back all the same"}},
        {"none can be told",
         std::nullopt,
         false,
         {u"** No keeper can be kept from starting meanwhile (/tmp/quelvane-0 is not a directory of this user's "
          u"alone: Operation not permitted); the titles are given back all the same"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<KeeperCommand> asked;
        const KeeperLink link{[&]() -> std::unique_ptr<platform::KeeperClaim> { throw untrusted; },
                              [&](KeeperCommand aCommand) {
                                  asked.push_back(aCommand);
                                  if (!testCase.answer) throw untrusted;
                                  return *testCase.answer;
                              }};
        testing::RecordingLineWriter output;
        const RestoreClaim claim = claimOrPause(link, output);
        EXPECT_TRUE(claim.goesOn());
        EXPECT_EQ(claim.claim, nullptr);
        EXPECT_EQ(claim.keeperPaused, testCase.paused);
        EXPECT_EQ(claim.unclaimed, !testCase.paused);
        EXPECT_EQ(output.lines(), testCase.lines);
        EXPECT_EQ(asked, std::vector<KeeperCommand>{KeeperCommand::pause});
    }
}

}  // namespace
}  // namespace quelvane::keeper_control_test
