// The catalogue's searches, item access, subscribers and combo-box filling.
#include "window_catalogue/window_finder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/test_desktop.h"

namespace unitWindowFinder::window_finder_test {
namespace {

using quelvane::testing::TestDesktop;

// Catalogue order is by key: a.exe, b.exe, notepad.exe, x.exe.
class WindowFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
        desktop.add(u"x.exe", u"", u"XWin");
        desktop.add(u"b.exe", u"\u00c9t\u00e9", u"Shared");
        desktop.add(u"a.exe", u"Report", u"Shared");
        finder.loadWindowList();
    }

    TestDesktop desktop;
    TWindowFinder finder{desktop};
};

TEST_F(WindowFinderTest, CriteriaSearchMatchesWholeFieldsIgnoringAsciiCase) {
    struct Case {
        std::u16string_view exe, title, windowClass;
        std::int32_t expected;
    };
    const Case cases[] = {
        {u"NOTEPAD.EXE", u"", u"", 2},
        {u"", u"untitled - notepad", u"", 2},
        {u"", u"Notepad", u"", -1},  // a title criterion never matches part of a title
        {u"", u"(untitled)", u"", 3},
        {u"", u"(UNTITLED)", u"xwin", 3},
        {u"", u"\u00c9t\u00e9", u"", 1},
        {u"", u"\u00e9t\u00e9", u"", -1},  // only a-z are folded
        {u"", u"", u"shared", 0},          // two match: the lower position wins
        {u"b.exe", u"", u"SHARED", 1},
        {u"a.exe", u"Report", u"Notepad", -1},
        {u"", u"", u"", 0},
        {u"notepad", u"", u"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finder.getWindowIndex(c.exe, c.title, c.windowClass), c.expected) << "case " << (&c - cases);
    }
}

TEST_F(WindowFinderTest, GetWindowReturnsTheRecordAtTheFoundPositionOrNone) {
    const TWindowRec* found = finder.getWindow(u"", u"report", u"");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &finder.getItem(0));
    EXPECT_EQ(found->exeName(), u"a.exe");
    EXPECT_EQ(finder.getWindow(u"missing.exe", u"", u""), nullptr);
}

TEST_F(WindowFinderTest, CriteriaSearchInEitherMode) {
    struct Case {
        TWindowCriteria criteria;
        std::int32_t expected;
    };
    const TMatchMode exact = TMatchMode::exact;
    const TMatchMode wildcard = TMatchMode::wildcard;
    const Case cases[] = {
        {{u"", u"*", u"", wildcard}, 0},  // every title: the first window wins
        {{u"", u"*", u"", exact}, -1},    // no title is "*"
        {{u"", u"* - notepad", u"", wildcard}, 2},
        {{u"", u"Untitled - Notepa?", u"", wildcard}, 2},
        {{u"", u"Untitled - Notepa?", u"", exact}, -1},
        {{u"*.EXE", u"", u"x*", wildcard}, 3},
        {{u"?.exe", u"", u"shared", wildcard}, 0},
        {{u"??.exe", u"", u"", wildcard}, -1},
        {{u"b.exe", u"?t?", u"", wildcard}, 1},      // É is one character
        {{u"", u"(untitled)", u"", wildcard}, 3},
        {{u"", u"", u"", wildcard}, 0},               // no criteria: every window
        {{u"notepad*", u"*", u"*pad", wildcard}, 2},  // all three must match
        {{u"notepad*", u"*", u"*pat", wildcard}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finder.getWindowIndex(c.criteria), c.expected) << "case " << (&c - cases);
        const TWindowRec* found = finder.getWindow(c.criteria);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : &finder.getItem(c.expected)) << "case " << (&c - cases);
    }
}

TEST(WindowFinderCriteria, StarAndQuestionMarkArePlainInExactModeAndLeftOutWindowsAreNeverCandidates) {
    TestDesktop desktop;
    desktop.add(u"a.exe", u"Twin - Mail", u"Frame");
    desktop.add(u"a.exe", u"Twin - Mail", u"Frame");
    desktop.add(u"a.exe", u"Child - Mail", u"Frame", platform::memory::kChildWindow);
    desktop.add(u"a.exe", u"Tool - Mail", u"Frame", platform::memory::kToolWindow);
    desktop.add(u"b.exe", u"a*b", u"Frame");
    desktop.add(u"c.exe", u"a?b", u"Frame");
    desktop.add(u"d.exe", u"Inbox (3) - Mail", u"Frame");
    TWindowFinder finder(desktop);
    finder.loadWindowList();
    ASSERT_EQ(finder.count(), 3);  // a*b, a?b, Inbox (3) - Mail

    const auto exeOf = [&](const TWindowCriteria& aCriteria) {
        const TWindowRec* found = finder.getWindow(aCriteria);
        return found == nullptr ? std::u16string(u"none") : found->exeName();
    };
    EXPECT_EQ(exeOf({u"", u"a?b", u"", TMatchMode::exact}), u"c.exe");
    EXPECT_EQ(exeOf({u"", u"A*B", u"", TMatchMode::exact}), u"b.exe");
    EXPECT_EQ(exeOf({u"", u"a?b", u"", TMatchMode::wildcard}), u"b.exe");  // both match; b.exe comes first
    EXPECT_EQ(exeOf({u"", u"* - Mail", u"", TMatchMode::wildcard}), u"d.exe");
    EXPECT_EQ(exeOf({u"a.exe", u"*", u"", TMatchMode::wildcard}), u"none");
    EXPECT_EQ(finder.getWindowIndex(u"", u"a*b", u""), 0) << "the three-string search stays exact";
    EXPECT_EQ(finder.getWindowIndex(u"", u"a*", u""), -1);
}

TEST(WindowCriteria, EmptyMeansNoCriterionInEitherMode) {
    EXPECT_TRUE((TWindowCriteria{u"", u"", u"", TMatchMode::wildcard}.empty()));
    EXPECT_TRUE(TWindowCriteria{}.empty());
    EXPECT_FALSE((TWindowCriteria{u"", u"", u"c", TMatchMode::exact}.empty()));
    EXPECT_TRUE((TWindowCriteria{u"", u"", u"", TMatchMode::wildcard}.matches(u"x", u"y", u"z")));
    EXPECT_TRUE((TWindowCriteria{u"", u"T*", u"", TMatchMode::wildcard}.matches(u"", u"title", u"")));
    EXPECT_FALSE((TWindowCriteria{u"", u"T*", u"", TMatchMode::exact}.matches(u"", u"title", u"")));
}

TEST_F(WindowFinderTest, TitleFragmentSearchFindsTheFirstTitleContainingIt) {
    struct Case {
        std::u16string_view fragment;
        std::int32_t expected;
    };
    const Case cases[] = {
        {u"pad", 2}, {u"UNTITLED -", 2}, {u"titled", 2},  // "Untitled - Notepad" comes before "(untitled)"
        {u"(unt", 3}, {u"t\u00e9", 1},  {u"T\u00c9", -1}, {u"", -1}, {u"absent", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finder.getWindowIndex(c.fragment), c.expected) << "case " << (&c - cases);
    }
}

TEST_F(WindowFinderTest, GetItemOutsideTheCatalogueRaisesArgumentOutOfRange) {
    ASSERT_EQ(finder.count(), 4);
    EXPECT_EQ(finder.getItem(3).exeName(), u"x.exe");
    EXPECT_EQ(&finder.items(1), &finder.getItem(1));
    for (const std::int32_t index : {-1, 4, 1000}) {
        try {
            (void)finder.getItem(index);
            ADD_FAILURE() << "no error for index " << index;
        } catch (const std::out_of_range& anError) {
            EXPECT_STREQ(anError.what(), "Argument out of range");
        }
    }
    EXPECT_EQ(finder.count(), 4);
}

TEST(WindowFinder, EmptyCatalogueFindsNothing) {
    TestDesktop desktop;
    TWindowFinder finder(desktop);
    EXPECT_EQ(finder.count(), 0);
    EXPECT_EQ(finder.getWindowIndex(u"", u"", u""), -1);
    EXPECT_EQ(finder.getWindowIndex(u"x"), -1);
    EXPECT_THROW((void)finder.getItem(0), std::out_of_range);
}

TEST_F(WindowFinderTest, ComboBoxGetsOneLinePerWindowCarryingItsHandle) {
    TComboBox combo;
    combo.addItem(u"stale line", 1);
    finder.loadComboWithList(combo);
    ASSERT_EQ(combo.items().size(), 4u);
    EXPECT_EQ(combo.items()[0].text, u"[a.exe] - Report (Class Shared)");
    EXPECT_EQ(combo.items()[3].text, u"[x.exe] - (untitled) (Class XWin)");
    for (std::int32_t i = 0; i < finder.count(); ++i) {
        EXPECT_EQ(combo.items()[static_cast<std::size_t>(i)].object, finder.getItem(i).currentHandle());
    }

    finder.clear();
    finder.loadComboWithList(combo);
    EXPECT_TRUE(combo.items().empty());
}

TEST_F(WindowFinderTest, ClearEmptiesTheCatalogueWithoutTellingSubscribers) {
    struct Counter {
        int calls = 0;
        void onLoaded(TWindowFinder&) { ++calls; }
    } counter;
    finder.subscribe(bindNotify<&Counter::onLoaded>(counter));
    finder.clear();
    EXPECT_EQ(finder.count(), 0);
    EXPECT_EQ(counter.calls, 0);
}

// Records what each subscriber saw, in call order.
struct Listener {
    std::vector<std::string>* log;
    std::string name;
    void onLoaded(TWindowFinder& aSender) { log->push_back(name + ":" + std::to_string(aSender.count())); }
};

TEST(WindowFinderSubscribers, AreToldInOrderOnceEachAfterTheCatalogueIsComplete) {
    TestDesktop desktop;
    desktop.add(u"a.exe", u"One", u"C");
    desktop.add(u"b.exe", u"Two", u"C");
    TWindowFinder finder(desktop);
    std::vector<std::string> log;
    Listener first{&log, "first"}, second{&log, "second"}, never{&log, "never"};

    finder.subscribe(bindNotify<&Listener::onLoaded>(first));
    finder.subscribe(bindNotify<&Listener::onLoaded>(second));
    finder.subscribe(bindNotify<&Listener::onLoaded>(first));  // already there: no second entry
    finder.unsubscribe(bindNotify<&Listener::onLoaded>(never));  // never subscribed: nothing changes
    finder.loadWindowList();
    EXPECT_EQ(log, (std::vector<std::string>{"first:2", "second:2"}));

    finder.unsubscribe(bindNotify<&Listener::onLoaded>(first));
    finder.loadWindowList();
    EXPECT_EQ(log, (std::vector<std::string>{"first:2", "second:2", "second:2"}));
}

TEST(WindowFinderSubscribers, MayChangeTheSubscriptionsWhileBeingTold) {
    TestDesktop desktop;
    TWindowFinder finder(desktop);
    std::vector<std::string> log;
    Listener late{&log, "late"}, removed{&log, "removed"};

    struct Reorganiser {
        TWindowFinder* finder;
        Listener* toAdd;
        Listener* toRemove;
        std::vector<std::string>* log;
        void onLoaded(TWindowFinder&) {
            log->push_back("reorganiser");
            finder->unsubscribe(bindNotify<&Reorganiser::onLoaded>(*this));
            finder->unsubscribe(bindNotify<&Listener::onLoaded>(*toRemove));
            finder->subscribe(bindNotify<&Listener::onLoaded>(*toAdd));
        }
    } reorganiser{&finder, &late, &removed, &log};

    finder.subscribe(bindNotify<&Reorganiser::onLoaded>(reorganiser));
    finder.subscribe(bindNotify<&Listener::onLoaded>(removed));
    finder.loadWindowList();
    // The removed listener is not told any more; the one added is told from the next load on.
    EXPECT_EQ(log, (std::vector<std::string>{"reorganiser"}));
    finder.loadWindowList();
    EXPECT_EQ(log, (std::vector<std::string>{"reorganiser", "late:0"}));
}

}  // namespace
}  // namespace unitWindowFinder::window_finder_test
