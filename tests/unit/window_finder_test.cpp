// The catalogue's searches, item access, subscribers and combo-box filling.
#include "window_catalogue/window_finder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/test_desktop.h"

namespace unitWindowFinder {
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
    platform::TComboBox combo;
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
}  // namespace unitWindowFinder
