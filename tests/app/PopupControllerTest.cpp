/*
 * Opens the real popup on a small store and drives it as a user would, with keys sent to the
 * search field and mouse events sent to the tables. Results are read back through Access, the
 * store's items and the fixture's counters. A test adds its entries oldest first, because the
 * newest is listed on top, and then shows the popup, which selects row 0. Tests that loop over
 * cases use one popup for all rounds, so a round has to leave it closed and, where a focus loss
 * may have started it, the reopen guard expired.
 */
#include "AppTestSupport.h"
#include "PopupTestSupport.h"
#include "popup/MenuRowDelegate.h"
#include "popup/RowModel.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

using PopupTestSupport::PopupFixture;

class PopupControllerTest : public PopupFixture
{
};

TEST_F(PopupControllerTest, OpensWithTheFirstEntrySelectedAndAnEmptyQuery)
{
    addText("older");
    const ClipItem newest = addText("newest");
    const AppWindow editor{42, "Editor", "Editor", "editor"};
    m_workspace.setFrontmost(editor);
    m_popup->show();
    // Leaves a query behind in the first opening, so that the empty field checked below is the
    // work of the second show() and not just the initial state.
    search()->setText("left over");
    m_popup->hide(false);
    m_popup->show();
    EXPECT_TRUE(m_popup->isVisible());
    EXPECT_TRUE(search()->text().isEmpty());
    EXPECT_EQ(selectedId(), newest.id);
    // Two entries, one separator and the four footer rows, the sum that later tests use with other
    // entry counts.
    EXPECT_EQ(Access::rows(*m_popup, Pane::history).size(), 2 + 1 + 4);

    // Without a tray item: centred on the screen, its top 8 below the visible frame's top.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = Access::panel(*m_popup)->geometry();
    EXPECT_EQ(frame.width(), 420);
    EXPECT_EQ(frame.top(), available.top() + 8);
    EXPECT_EQ(frame.center().x(), available.center().x());
    // Header 46, rows 2 × 28 + 11 + 4 × 28 + 20, bottom inset 8; no pins pane.
    EXPECT_EQ(frame.height(), 46 + 56 + 11 + 112 + 20 + 8);
}

TEST_F(PopupControllerTest, ReopenGuardAfterLosingFocus)
{
    addText("a");
    m_popup->show();
    // Closes the popup by the focus-loss path, which starts the guard, so the toggle that follows
    // must leave it closed.
    Access::resignKey(*m_popup);
    EXPECT_FALSE(m_popup->isVisible());
    m_popup->toggle(); // the same click that took the focus away
    EXPECT_FALSE(m_popup->isVisible());
    // The guard runs on the monotonic clock, 0.25 s from the close.
    const QDeadlineTimer guard = Access::reopenGuard(*m_popup);
    EXPECT_FALSE(guard.hasExpired());
    EXPECT_GT(guard.deadlineNSecs(), QDeadlineTimer::current().deadlineNSecs());
    // The current time is read after the guard was set, so what remains can only be 250,000,000 ns
    // or less. Together with the check above, this pins the deadline between now and a quarter of
    // a second ahead.
    EXPECT_LE(guard.deadlineNSecs(), QDeadlineTimer::current().deadlineNSecs() + 250'000'000);
    // 300 ms outlasts the 250 ms guard, so the next toggle opens the popup again.
    QTest::qWait(300);
    m_popup->toggle();
    EXPECT_TRUE(m_popup->isVisible());
    m_popup->toggle(); // the hot key closes without stamping, so it reopens at once
    EXPECT_FALSE(m_popup->isVisible());
    m_popup->toggle();
    EXPECT_TRUE(m_popup->isVisible());
}

// Only a close by losing the focus keeps the popup from reopening at once; a close by hand does
// not, nor does the focus loss that hiding the active panel brings with it.
TEST_F(PopupControllerTest, ClosingByHandReopensAtOnce)
{
    // `close` closes the open popup in one particular way, and `reopens` says whether a toggle
    // straight afterwards shows it again.
    struct
    {
        const char *name;
        std::function<void()> close;
        bool reopens;
    } cases[] = {
        {"hot key", [this] { m_popup->toggle(); }, true},
        {"escape", [this] { QTest::keyClick(search(), Qt::Key_Escape); }, true},
        {"return on an entry", [this] { QTest::keyClick(search(), Qt::Key_Return); }, true},
        {"quick digit", [this] { QTest::keyClick(search(), Qt::Key_1, Qt::ControlModifier); },
         true},
        {"focus loss", [this] { focusElsewhere(); }, false},
    };
    // Return and Ctrl+1 need an entry to choose. Choosing does not remove it, so one entry serves
    // all rounds.
    addText("entry");
    for (const auto &c : cases) {
        // The popup has to be the active window here, or the focus-loss case would have no focus
        // to lose.
        ASSERT_TRUE(showActive()) << c.name;
        c.close();
        // Fatal because toggle() flips the state: with the popup still open it would close it, and
        // the check below would judge the wrong thing.
        ASSERT_FALSE(m_popup->isVisible()) << c.name;
        m_popup->toggle();
        EXPECT_EQ(m_popup->isVisible(), c.reopens) << c.name;
        // The next round must start from a closed popup with no guard running. The first call
        // undoes the toggle above, the second ends the guard that a focus loss leaves behind.
        m_popup->hide(false);
        Access::expireReopenGuard(*m_popup);
    }
}

// The paste keystroke follows a choice after a short wait; a popup opened again before then
// means the user moved on, and the keystroke would land in that popup.
TEST_F(PopupControllerTest, APopupOpenedBeforeThePasteKeystrokeCancelsIt)
{
    // `pastes` is the number of keystrokes one round adds, not the total so far.
    struct
    {
        const char *name;
        bool reopen;
        qsizetype pastes;
    } cases[] = {
        {"left closed", false, 1},
        {"opened again", true, 0},
    };
    Settings::setPasteDirectly(true);
    addText("entry");
    for (const auto &c : cases) {
        // Recorded keystrokes pile up over the rounds, so each round compares with the count at
        // its own start.
        const qsizetype before = m_keys.pastes().size();
        ASSERT_TRUE(showActive()) << c.name;
        QTest::keyClick(search(), Qt::Key_Return);
        ASSERT_FALSE(m_popup->isVisible()) << c.name;
        if (c.reopen)
            m_popup->show();
        // When a paste is due, the wait ends as soon as it arrives and gives up after 2000 ms.
        // When none is due, nothing can end the wait early, so it runs its full 500 ms to give a
        // wrong keystroke time to show up.
        processEventsUntil([&] { return m_keys.pastes().size() > before; }, c.pastes ? 2000 : 500);
        EXPECT_EQ(m_keys.pastes().size() - before, c.pastes) << c.name;
        m_popup->hide(false);
        Access::expireReopenGuard(*m_popup);
    }
}

// What a key press is expected to lead to. The test derives from it whether the popup closes,
// which state of the store to check, and how often quitting and clearing were asked for. Row
// numbers count from 0, so Ctrl+1 belongs to pasteRow0.
enum class Effect {
    pasteRow0,
    pasteRow2,
    pastePinned,
    pin,
    remove,
    preferences,
    quit,
    askClear,
    nothing
};

struct KeyCase
{
    const char *name;
    int key; // 0: the pinned entry's letter; 1: a letter no entry carries
    Qt::KeyboardModifiers modifiers;
    Effect effect;
};

// googletest finds this overload by the argument's namespace and prints the case name in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class PopupKeyTest : public PopupFixture, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(PopupKeyTest, KeyMap)
{
    const KeyCase &c = GetParam();
    // The order of adding sets the rows: first, second and third end up in history rows 0, 1 and
    // 2. The pinned entry is the oldest and so the last item of the store, which the pastePinned
    // check relies on.
    const ClipItem pinned = addPinned("pinned");
    const ClipItem third = addText("third");
    addText("second");
    const ClipItem first = addText("first");
    int asked = 0;
    // Takes the place of the modal question, which would block the test. It counts the requests
    // and answers no, so all four entries must still be there after askClear.
    Access::setAskClearAll(*m_popup, [&] {
        ++asked;
        return false;
    });
    ASSERT_TRUE(pinned.shortcutLetter);
    // The store picks the letter, so the table cannot name it and uses 0 and 1 as markers instead.
    // Qt's codes for the keys A to Z equal the upper-case character codes, which lets the letter
    // serve as a key. As only one entry is pinned, Z is free unless that entry has it, and then Y
    // is.
    const QChar letter = pinned.shortcutLetter->at(0).toUpper();
    int key = c.key;
    if (key == 0)
        key = letter.unicode();
    else if (key == 1)
        key = letter == QLatin1Char('Z') ? Qt::Key_Y : Qt::Key_Z;

    m_popup->show();
    QTest::keyClick(search(), Qt::Key(key), c.modifiers);

    // A request to clear closes the popup even though it is answered with no. Quit is not listed,
    // because here it only raises m_terminated and the popup stays open.
    const bool closes = c.effect == Effect::pasteRow0 || c.effect == Effect::pasteRow2 ||
                        c.effect == Effect::pastePinned || c.effect == Effect::preferences ||
                        c.effect == Effect::askClear;
    EXPECT_EQ(m_popup->isVisible(), !closes) << c.name;
    // Choosing an unpinned entry moves it to the front of the store, so the first item tells which
    // one was pasted.
    const QUuid top = m_store->items().first().id;
    switch (c.effect) {
    case Effect::pasteRow0:
        EXPECT_EQ(top, first.id) << c.name;
        // The entries were added with times before at(100), as the default branch confirms, so a
        // later time shows that the choice stamped this entry anew.
        EXPECT_GT(m_store->items().first().lastUsedAt, at(100));
        break;
    case Effect::pasteRow2:
        EXPECT_EQ(top, third.id) << c.name;
        break;
    case Effect::pastePinned:
        // Using the pinned entry leaves it at the end of the store. Had it moved, last() would be
        // "third" with its old time, and this check would fail.
        EXPECT_GT(m_store->items().last().lastUsedAt, at(100)) << c.name;
        break;
    case Effect::pin:
        EXPECT_EQ(Access::activePane(*m_popup), Pane::pins);
        EXPECT_EQ(selectedId(), first.id);
        break;
    case Effect::remove:
        EXPECT_EQ(m_store->items().size(), 3);
        // Row 0 was deleted, so "second" moved up into its place and must now be both the top item
        // and the selected one.
        EXPECT_EQ(top, Access::selectedItem(*m_popup)->id);
        break;
    // Preferences, quit, a declined clear and keys without effect all leave the store untouched:
    // four entries, the same top item and its old time of use.
    default:
        EXPECT_EQ(m_store->items().size(), 4) << c.name;
        EXPECT_EQ(top, first.id) << c.name;
        EXPECT_LT(m_store->items().first().lastUsedAt, at(100)) << c.name;
        break;
    }
    // Both counts are checked for every effect, so a key that quits or asks when it should not
    // fails as well.
    EXPECT_EQ(m_terminated, c.effect == Effect::quit ? 1 : 0) << c.name;
    EXPECT_EQ(asked, c.effect == Effect::askClear ? 1 : 0) << c.name;
}

const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Ctrl and Ctrl+Shift with a digit choose the same row, while adding Alt or Meta makes the digit
// do nothing. Ctrl+9 would mean row 8, but only three history entries exist, so it must be ignored
// rather than reach a footer row.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupKeyTest,
    ::testing::Values(KeyCase{"ctrl 1", Qt::Key_1, ctrl, Effect::pasteRow0},
                      KeyCase{"ctrl shift 1", Qt::Key_1, ctrlShift, Effect::pasteRow0},
                      KeyCase{"ctrl keypad 3", Qt::Key_3, ctrl | Qt::KeypadModifier,
                              Effect::pasteRow2},
                      KeyCase{"ctrl 9 past the rows", Qt::Key_9, ctrl, Effect::nothing},
                      KeyCase{"ctrl 0", Qt::Key_0, ctrl, Effect::nothing},
                      KeyCase{"ctrl alt 1", Qt::Key_1, ctrl | Qt::AltModifier, Effect::nothing},
                      KeyCase{"meta ctrl 1", Qt::Key_1, ctrl | Qt::MetaModifier, Effect::nothing},
                      KeyCase{"ctrl p", Qt::Key_P, ctrl, Effect::pin},
                      KeyCase{"ctrl backspace", Qt::Key_Backspace, ctrl, Effect::remove},
                      KeyCase{"ctrl comma", Qt::Key_Comma, ctrl, Effect::preferences},
                      KeyCase{"ctrl q", Qt::Key_Q, ctrl, Effect::quit},
                      KeyCase{"ctrl alt shift backspace", Qt::Key_Backspace,
                              ctrlShift | Qt::AltModifier, Effect::askClear},
                      KeyCase{"ctrl shift pinned letter", 0, ctrlShift, Effect::pastePinned},
                      KeyCase{"ctrl shift unknown letter", 1, ctrlShift, Effect::nothing}),
    [](const auto &info) {
        // googletest accepts only letters, digits and underscores in these names and wants them
        // unique within the table. Spaces become underscores, as in "ctrl_keypad_3", so a new case
        // must avoid other punctuation.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(PopupControllerTest, ArrowsWrapAcrossPanes)
{
    addPinned("pin b");
    addPinned("pin a");
    addText("two");
    addText("one");
    m_popup->show();
    // History: one two - clearAll preferences about quit; pins: two rows.
    const RowPosition expected[] = {{Pane::history, 1}, {Pane::history, 3}, {Pane::history, 4},
                                    {Pane::history, 5}, {Pane::history, 6}, {Pane::pins, 0},
                                    {Pane::pins, 1},    {Pane::history, 0}};
    // Opening selects history row 0, so the first Down lands on row 1. The second passes over the
    // separator in row 2, and the eighth is back at the start.
    for (const RowPosition &position : expected) {
        QTest::keyClick(search(), Qt::Key_Down);
        EXPECT_EQ(selection(), position);
        // Two tables show the rows but there is a single selection, so the pane without it has to
        // report -1 after each step.
        const RowPosition other{position.pane == Pane::history ? Pane::pins : Pane::history, -1};
        EXPECT_EQ(Access::selectedRow(*m_popup, other.pane), -1);
    }
    // The same ring backwards: from the top entry, Up goes to the last pinned row and not to Quit.
    QTest::keyClick(search(), Qt::Key_Up);
    EXPECT_EQ(selection(), (RowPosition{Pane::pins, 1}));
}

TEST_F(PopupControllerTest, ArrowsWithNothingListedReachTheFooter)
{
    // With an empty store the pane holds a notice in row 0, a separator in row 1 and the footer in
    // rows 2 to 5. The notice cannot be selected, so the popup opens with no selection.
    m_popup->show();
    EXPECT_EQ(Access::selectedRow(*m_popup, Pane::history), -1);
    QTest::keyClick(search(), Qt::Key_Down);
    EXPECT_EQ(selection(), (RowPosition{Pane::history, 2})); // "Clear all"
    // Reopening drops the selection that Down made, so Up also starts from nothing and takes the
    // last selectable row.
    m_popup->hide(false);
    m_popup->show();
    QTest::keyClick(search(), Qt::Key_Up);
    EXPECT_EQ(selection(), (RowPosition{Pane::history, 5})); // "Quit"
    // On a footer row Return runs its action, although the search field has the focus.
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_EQ(m_terminated, 1);
}

TEST_F(PopupControllerTest, TypingFiltersAndEscapeClearsThenCloses)
{
    addPinned("apple pie");
    addText("banana");
    addText("apple");
    m_popup->show();
    QTest::keyClicks(search(), "apple");
    // Only "apple" is left in history, while the separator and the footer stay whatever the query
    // is. The pinned match is filtered in its own pane, and the selection goes to the history
    // match.
    EXPECT_EQ(Access::rows(*m_popup, Pane::history).size(), 1 + 1 + 4);
    EXPECT_EQ(Access::rows(*m_popup, Pane::pins).size(), 1);
    EXPECT_EQ(Access::selectedItem(*m_popup)->text, "apple");
    // While there is a query, Escape only clears it and brings back the full list with row 0
    // selected. The second Escape finds the field empty and closes the popup.
    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_TRUE(m_popup->isVisible());
    EXPECT_TRUE(search()->text().isEmpty());
    EXPECT_EQ(Access::rows(*m_popup, Pane::history).size(), 2 + 1 + 4);
    EXPECT_EQ(selection(), (RowPosition{Pane::history, 0}));
    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_FALSE(m_popup->isVisible());
}

TEST_F(PopupControllerTest, DeletingKeepsThePlace)
{
    // `select` is the row deleted and `expected` the selection afterwards. Deleting h2 from h0 to
    // h4 puts h3 into row 2, which stays selected. Deleting h2 as the last of three leaves rows 0
    // and 1, so the selection moves up to h1. When the only pin goes, its pane is empty and the
    // selection crosses to the top of the history.
    struct
    {
        const char *name;
        int history;
        int pins;
        RowPosition select;
        RowPosition expected;
        const char *expectedText;
    } cases[] = {
        {"third of five", 5, 0, {Pane::history, 2}, {Pane::history, 2}, "h3"},
        {"last history entry", 3, 0, {Pane::history, 2}, {Pane::history, 1}, "h1"},
        {"only pinned entry", 2, 1, {Pane::pins, 0}, {Pane::history, 0}, "h0"},
    };
    for (const auto &c : cases) {
        m_store->clearAll();
        for (int i = 0; i < c.pins; ++i)
            addPinned(QStringLiteral("p%1").arg(i));
        // Counts down so that h0 is added last and is listed in row 0, which makes the number in
        // the text equal to the row.
        for (int i = c.history - 1; i >= 0; --i)
            addText(QStringLiteral("h%1").arg(i));
        m_popup->show();
        Access::select(*m_popup, c.select.pane, c.select.row);
        QTest::keyClick(search(), Qt::Key_Backspace, Qt::ControlModifier);
        EXPECT_TRUE(m_popup->isVisible()) << c.name;
        EXPECT_EQ(m_store->items().size(), c.history + c.pins - 1) << c.name;
        EXPECT_EQ(selection(), c.expected) << c.name;
        EXPECT_EQ(Access::selectedItem(*m_popup)->text, c.expectedText) << c.name;
        m_popup->hide(false);
    }
}

TEST_F(PopupControllerTest, PinningKeepsTheEntrySelected)
{
    addText("other");
    const ClipItem item = addText("keep me");
    m_popup->show();
    // Pinning moves the entry to the other pane, and the selection follows the entry rather than
    // staying at its old row. The second press takes both back.
    QTest::keyClick(search(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(selectedId(), item.id);
    EXPECT_EQ(Access::activePane(*m_popup), Pane::pins);
    QTest::keyClick(search(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(selectedId(), item.id);
    EXPECT_EQ(Access::activePane(*m_popup), Pane::history);
}

TEST_F(PopupControllerTest, FollowsStoreChangesKeepingTheSelection)
{
    // Collects the texts of the entries only. Separator, footer and notice rows are not items and
    // are left out, so an empty list means a pane without entries.
    const auto texts = [this](Pane pane) {
        QStringList list;
        for (const Row &row : Access::rows(*m_popup, pane)) {
            if (const Row::Item *item = row.asItem())
                list << item->item.text;
        }
        return list;
    };
    addText("one");
    const ClipItem two = addText("two");
    m_popup->show();
    QTest::keyClick(search(), Qt::Key_Down); // "one"
    const std::optional<QUuid> one = selectedId();

    // The new entry pushes "one" from row 1 to row 2, so a selection kept by row number would now
    // point at "two".
    addText("three");
    EXPECT_EQ(texts(Pane::history), (QStringList{"three", "two", "one"}));
    EXPECT_EQ(Access::rows(*m_popup, Pane::history).size(), 3 + 1 + 4);
    EXPECT_EQ(selectedId(), one);

    // The change is made in the store, not through the popup, which has to notice it by itself and
    // move the row to the other pane. Raising m_clock first keeps the test times growing.
    m_store->togglePin(two.id, at(++m_clock));
    EXPECT_EQ(texts(Pane::history), (QStringList{"three", "one"}));
    EXPECT_EQ(texts(Pane::pins), QStringList{"two"});
    EXPECT_EQ(selectedId(), one);

    // Another program's copy, through the watcher the application started.
    m_pasteboard.setContent({{QStringLiteral("UTF8_STRING"), "copied"}});
    // The copy is noticed only while events are processed, so the test waits for the third history
    // entry before it compares the lists.
    processEventsUntil([&] { return texts(Pane::history).size() == 3; });
    EXPECT_EQ(texts(Pane::history), (QStringList{"copied", "three", "one"}));
    EXPECT_EQ(selectedId(), one);

    // This removes the selected entry too, so from here on only the lists are checked and no
    // longer the selection.
    m_store->clearUnpinned();
    EXPECT_TRUE(texts(Pane::history).isEmpty());
    EXPECT_EQ(texts(Pane::pins), QStringList{"two"});

    // Hidden, the popup leaves its rows alone until it opens again.
    m_popup->hide(false);
    addText("while hidden");
    EXPECT_TRUE(texts(Pane::history).isEmpty());
    m_popup->show();
    EXPECT_EQ(texts(Pane::history), QStringList{"while hidden"});
}

TEST_F(PopupControllerTest, HoverSelectsAcrossTablesAndSkipsSeparators)
{
    addPinned("pinned");
    addText("one");
    m_popup->show();
    // Mouse moves are simulated on a window that is really on screen, or the tables might not
    // receive them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Access::panel(*m_popup)));
    HoverTableView *pins = Access::table(*m_popup, Pane::pins);
    HoverTableView *history = Access::table(*m_popup, Pane::history);
    // A move without a press is enough to select, and it takes the selection away from the history
    // pane, where opening had put it.
    QTest::mouseMove(pins->viewport(), pins->visualRect(pins->model()->index(0, 0)).center());
    EXPECT_EQ(selection(), (RowPosition{Pane::pins, 0}));
    EXPECT_EQ(Access::selectedRow(*m_popup, Pane::history), -1);
    QTest::mouseMove(history->viewport(),
                     history->visualRect(history->model()->index(1, 0)).center());
    EXPECT_EQ(selection(), (RowPosition{Pane::pins, 0})); // the separator refuses
    // With one entry the history rows are the entry, the separator, Clear all, Preferences and
    // then About in row 4. A single click runs a footer action and closes the popup.
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {},
                      history->visualRect(history->model()->index(4, 0)).center()); // About
    EXPECT_EQ(m_aboutShown, 1);
    EXPECT_FALSE(m_popup->isVisible());
}

// The real confirmation box, answered the way a user would.
TEST_F(PopupControllerTest, ClearAllAsksFirst)
{
    struct
    {
        const char *answer; // a button's text, or "" for the Return key
        bool cleared;
    } cases[] = {{"Cancel", false}, {"", false}, {"Clear All", true}};
    for (const auto &c : cases) {
        // A cancelled round leaves its entries behind and the next adds more. That does no harm,
        // because the check only asks whether the store is empty.
        addPinned("pinned");
        addText("text");
        m_popup->show();
        QString message;
        // The box runs its own event loop inside the key click below, which does not return until
        // the box is answered. The answer therefore has to be queued beforehand, and the timer
        // fires once that inner loop runs.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A fatal assertion leaves only this lambda, not the test, and the box would then stay
            // unanswered.
            ASSERT_NE(box, nullptr);
            message = box->text();
            // Return presses the default button, and the table expects that to keep the history,
            // so clearing takes a deliberate choice.
            if (QString::fromUtf8(c.answer).isEmpty()) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QString::fromUtf8(c.answer))
                    button->click();
        });
        QTest::keyClick(search(), Qt::Key_Backspace,
                        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(message, "Clear all clipboard history?");
        // The popup closes for the question and stays closed whatever the answer is.
        EXPECT_FALSE(m_popup->isVisible());
        EXPECT_EQ(m_store->items().isEmpty(), c.cleared) << c.answer;
    }
}

// The alert comes to the front although another window has the focus, as when the tray menu
// asks while the popup is closed.
TEST_F(PopupControllerTest, ClearAllAlertComesToTheFront)
{
    addText("text");
    focusElsewhere();
    // Both pointers are only compared after the box has been answered and never followed, since
    // the box may be gone by then.
    QWidget *alert = nullptr;
    QWidget *active = nullptr;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        alert = box;
        // Activation arrives through the window system some time after the box is shown, so it
        // gets up to two seconds. Whatever window is active then is recorded, and the box is
        // answered in either case so that the test can go on.
        processEventsUntil([&] { return QApplication::activeWindow() == box; }, 2000);
        active = QApplication::activeWindow();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
    });
    // Blocks until the timer above has pressed Cancel, so the checks that follow see the recorded
    // windows.
    m_popup->confirmClearAll();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(active, alert);
    EXPECT_EQ(m_store->items().size(), 1);
}

TEST_F(PopupControllerTest, ThumbnailsAreMadeOnAWorkerKeptInFilesCachedAndBounded)
{
    const ClipItem image = addImage(560, 140);
    const QString file = m_store->thumbnails().pathFor(*image.imageFilename);
    ASSERT_FALSE(file.isEmpty());
    m_popup->show();
    processEventsUntil([&] { return Access::thumbCacheSize(*m_popup) == 1; });
    ASSERT_EQ(Access::thumbCacheSize(*m_popup), 1) << "made on a worker once the row was drawn";
    EXPECT_TRUE(QFileInfo::exists(file));
    std::optional<QImage> thumb = Access::thumbnail(*m_popup, image);
    ASSERT_TRUE(thumb);
    // The 560 × 140 image at half its size, with the 4:1 proportion kept.
    EXPECT_EQ(thumb->size(), QSize(280, 70));

    // Closing empties the cache; the next opening reads the small file, on the GUI thread.
    m_popup->hide(false);
    EXPECT_EQ(Access::thumbCacheSize(*m_popup), 0);
    m_popup->show();
    // No events are processed between show() and this call, so a result here can only have been
    // read at once and not brought by the worker.
    thumb = Access::thumbnail(*m_popup, image);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(280, 70));

    // Without a file the row is drawn without a thumbnail until the worker brings it.
    m_popup->hide(false);
    // Removed while the popup is closed and its cache is empty, so the next opening has neither
    // source and must turn to the worker again.
    ASSERT_TRUE(QFile::remove(file));
    m_popup->show();
    EXPECT_FALSE(Access::thumbnail(*m_popup, image));
    processEventsUntil([&] { return Access::thumbCacheSize(*m_popup) >= 1; });
    EXPECT_TRUE(Access::thumbnail(*m_popup, image));
    EXPECT_TRUE(QFileInfo::exists(file));

    EXPECT_FALSE(Access::thumbnail(*m_popup, addText("text")));
    ClipItem missing = image;
    // A fresh id keeps the cached thumbnail from answering for this copy, whose image file does
    // not exist.
    missing.id = QUuid::createUuid();
    missing.imageFilename = QStringLiteral("00000000-0000-0000-0000-000000000000.png");
    EXPECT_FALSE(Access::thumbnail(*m_popup, missing));

    m_store->remove(image.id);
    EXPECT_FALSE(QFileInfo::exists(file)) << "the thumbnail goes with its entry";

    // The thumbnail already cached and these 120 make 121. The next one drops the count to 1, so a
    // full cache is emptied rather than trimmed entry by entry.
    for (int i = 0; i < 120; ++i)
        Access::cacheThumb(*m_popup, *thumb, QUuid::createUuid());
    EXPECT_EQ(Access::thumbCacheSize(*m_popup), 121);
    Access::cacheThumb(*m_popup, *thumb, QUuid::createUuid());
    EXPECT_EQ(Access::thumbCacheSize(*m_popup), 1);
}

// The design's text sizes are for a 13-point desktop font; at 20 points every text is larger by
// the same ratio, and whatever holds a text grows so that none is clipped.
class LargeDesktopFontTest : public PopupFixture
{
protected:
    void SetUp() override
    {
        // The large font has to be in place before the fixture's SetUp creates the popup. The old
        // font is kept because the setting holds for the whole application.
        m_previousFont = QApplication::font();
        QFont large = m_previousFont;
        large.setPointSizeF(20);
        QApplication::setFont(large);
        PopupFixture::SetUp();
    }
    void TearDown() override
    {
        // Undone in reverse order: the fixture is taken down while the large font still applies,
        // and then the old font returns so that later tests do not inherit it.
        PopupFixture::TearDown();
        QApplication::setFont(m_previousFont);
    }
    QFont m_previousFont;
};

TEST_F(LargeDesktopFontTest, TextsFollowTheDesktopFontAndNothingIsClipped)
{
    addText("first");
    addPinned("pinned");
    addText("second");
    // Added last, the image is in the top row and selected on opening, which is what brings up its
    // preview at the end of the test.
    const ClipItem image = addImage(64, 32);
    m_popup->show();

    const struct
    {
        const char *name;
        QFont font;
        double designPoints;
    } fonts[] = {
        {"row", MenuRowDelegate::rowFont(Access::table(*m_popup, Pane::history)->font()), 13},
        {"title", Access::titleLabel(*m_popup)->font(), 14},
        {"search field", search()->font(), 14},
        {"pins caption", Access::pinCaption(*m_popup)->font(), 9},
    };
    // 13 design points become 20, 14 become about 21.5 and 9 become about 13.8.
    for (const auto &f : fonts)
        EXPECT_NEAR(f.font.pointSizeF(), 20 * f.designPoints / 13, 0.01) << f.name;

    const int rowText = QFontMetrics(fonts[0].font).height();
    int textRows = 0;
    for (Pane pane : {Pane::history, Pane::pins}) {
        HoverTableView *view = Access::table(*m_popup, pane);
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            // A separator holds no text, so the height rule for text rows does not apply to it.
            if (index.data(RowModel::SeparatorRole).toBool())
                continue;
            ++textRows;
            const QRect rect = view->visualRect(index);
            EXPECT_GE(rect.height(), rowText + 8) << "pane " << int(pane) << " row " << row;
            // The short titles here fit whole beside their hints, as they do at 13 points.
            const QFontMetrics metrics(fonts[0].font);
            const int needed =
                metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 8 +
                metrics.horizontalAdvance(index.data(RowModel::HintRole).toString()) +
                2 * (MenuRowDelegate::highlightInset + MenuRowDelegate::horizontalInset);
            EXPECT_LE(needed, rect.width()) << "pane " << int(pane) << " row " << row;
        }
    }
    // Keeps the loop from passing because it met no rows. Here it meets eight: three history
    // entries, four footer rows and one pin.
    EXPECT_GE(textRows, 6) << "entries of both panes and the footer";

    QLabel *title = Access::titleLabel(*m_popup);
    EXPECT_GE(title->height(), QFontMetrics(title->font()).height());
    EXPECT_GE(search()->height(), search()->minimumSizeHint().height());
    EXPECT_LE(search()
                  ->parentWidget()
                  ->mapTo(Access::panel(*m_popup), search()->geometry().bottomLeft())
                  .y(),
              Access::table(*m_popup, Pane::history)->geometry().top());
    QLabel *caption = Access::pinCaption(*m_popup);
    HoverTableView *pins = Access::table(*m_popup, Pane::pins);
    EXPECT_GE(caption->height(), caption->sizeHint().height());
    EXPECT_LT(caption->geometry().bottom(), pins->geometry().top())
        << "the caption stands above the pinned rows";

    // The image preview's caption, below the image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::preview(*m_popup).isVisible(); }, 5000));
    EXPECT_EQ(Access::preview(*m_popup).shownKey(), image.id);
    QLabel *previewCaption = Access::preview(*m_popup).captionLabel();
    // 11 design points become about 16.9.
    EXPECT_NEAR(previewCaption->font().pointSizeF(), 20.0 * 11 / 13, 0.01);
    EXPECT_GE(previewCaption->height(), QFontMetrics(previewCaption->font()).height());
    // QRect::bottom() is the last pixel line inside the label, so it may at most equal the
    // window's last line, its height less one.
    EXPECT_LE(previewCaption->geometry().bottom(),
              Access::preview(*m_popup).window()->height() - 1);
}

} // namespace
