/*
 * Drives the tray item through its menu and simulated clicks, and checks the results in the popup,
 * the clip store, the log and the windows on screen. StatusItemTest borrows the controller from
 * the application that the popup fixture sets up. Commands that open an alert or quit depend on a
 * running event loop, so those tests arm timers beforehand and then pump events or enter the loop.
 * MainMenuTest needs none of that: it builds the menu bar alone and runs its edit commands on a
 * line edit.
 */
#include "AppTestSupport.h"
#include "PopupTestSupport.h"
#include "shell/MainMenu.h"
#include "shell/StatusItemController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Passes an activation reason straight to the controller's click handler, since a headless run has
// no tray host to send one. It has to stay outside the unnamed namespace, because a friend
// declaration in a header could not refer to a type in there.
class StatusItemControllerTestAccess
{
public:
    static void click(StatusItemController &c, QSystemTrayIcon::ActivationReason reason)
    {
        c.clicked(reason);
    }
};

namespace {

// One line per menu entry: its text, or "-" for a separator.
QStringList menuLines(const QMenu &menu)
{
    QStringList lines;
    for (const QAction *action : menu.actions())
        lines << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return lines;
}

// Compares the whole text, including an ellipsis or a shortcut in brackets, and gives null when
// nothing matches. Callers keep the menu alive while they use the action.
QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The shortcut is part of the entry's text and is formatted by Qt for the platform, so the
// expected title is built the same way. On Linux it normally ends in "(Meta+Alt+Shift+3)".
const QString captureTitle =
    QStringLiteral("Capture Active Display (") +
    QKeySequence(Qt::META | Qt::ALT | Qt::SHIFT | Qt::Key_3).toString(QKeySequence::NativeText) +
    QStringLiteral(")");

// The application's tray item, over the popup fixture's store and popup.
class StatusItemTest : public PopupTestSupport::PopupFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because it provides the m_app that the next line asks
        // for the status item.
        PopupFixture::SetUp();
        m_status = m_app->statusItem();
    }

    void TearDown() override
    {
        m_popup->hide(false);
        // The version is global to the process, so it is cleared here even when a test stops
        // halfway through changing it.
        QCoreApplication::setApplicationVersion(QString());
        PopupFixture::TearDown();
    }

    // Adds "a", "b", "c", … and pins the first `pinned` of them.
    void fill(int count, int pinned)
    {
        // A fixed start with one-second steps gives each clip its own time whatever the clock
        // says: "c" is two seconds later than "a".
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (int i = 0; i < count; ++i) {
            const ClipItem item = *m_store->add(ClipContent::text(QString(QChar('a' + i))),
                                                std::nullopt, start.addSecs(i));
            if (i < pinned)
                m_store->togglePin(item.id, start.addSecs(i));
        }
    }

    void trigger(const QString &title)
    {
        // The menu is destroyed when this helper returns, so work that a command leaves to the
        // event loop runs after its menu is gone.
        const std::unique_ptr<QMenu> menu = m_status->buildMenu();
        QAction *action = actionNamed(*menu, title);
        // A fatal assertion leaves this helper but not the test that called it, so the caller's
        // own checks still run after a missing title.
        ASSERT_NE(action, nullptr) << title.toStdString();
        action->trigger();
    }

    StatusItemController *m_status = nullptr;
};

TEST_F(StatusItemTest, MenuListsTheCommandsInOrder)
{
    // Covers a set version and an empty one; the empty one must show "dev" in the title line.
    for (const auto &[version, first] :
         {std::pair{QStringLiteral("1.4.2"), QStringLiteral("Tandrel 1.4.2")},
          std::pair{QString(), QStringLiteral("Tandrel dev")}}) {
        QCoreApplication::setApplicationVersion(version);
        const std::unique_ptr<QMenu> menu = m_status->buildMenu();
        EXPECT_EQ(menuLines(*menu),
                  (QStringList{first, "-", "Open Clipboard History", captureTitle,
                               QStringLiteral("Preferences\u2026"), "-", "Clear Unpinned History",
                               QStringLiteral("Clear All History\u2026"), "-", "Quit Tandrel"}));
        const QList<QAction *> actions = menu->actions();
        EXPECT_FALSE(actions.first()->isEnabled()) << "the version line is no command";
        // Starts at 1 to skip the version line. Separators are included and are expected to count
        // as enabled too.
        for (int i = 1; i < actions.size(); ++i)
            EXPECT_TRUE(actions[i]->isEnabled()) << i;
        EXPECT_EQ(actions.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // U+2318 is the Command key symbol, which must not appear in the title of this entry.
        EXPECT_FALSE(captureTitle.contains(QChar(0x2318)));
    }
}

TEST_F(StatusItemTest, MenuCommandsReachTheirTargets)
{
    // The fixture's capture tool fails, and the failure is logged: the capture ran.
    const QStringList captureFailed{QStringLiteral("Tandrel: screencapture exited with status 1")};
    trigger(captureTitle);
    // The capture tool runs as a separate process, so its failure reaches the log some time after
    // the trigger returns.
    processEventsUntil([&] { return !m_log.lines().isEmpty(); });
    EXPECT_EQ(m_log.lines(), captureFailed);

    trigger(QStringLiteral("Open Clipboard History"));
    EXPECT_TRUE(m_popup->isVisible());
    m_popup->hide(false);

    trigger(QStringLiteral("Preferences\u2026"));
    bool preferencesShown = false;
    // The window is looked up by title among the top-level widgets, and it has to be visible as
    // well, because a hidden one would match by title alone.
    for (const QWidget *window : QApplication::topLevelWidgets())
        preferencesShown |= window->isVisible() && window->windowTitle() == "Tandrel Preferences";
    EXPECT_TRUE(preferencesShown);
    EXPECT_EQ(m_log.lines(), captureFailed) << "one capture, no other failure";
}

TEST_F(StatusItemTest, ClearUnpinnedKeepsThePinsAndAsksNothing)
{
    // Adds "a" to "e" and pins "a" and "b", so exactly those two must survive.
    fill(5, 2);
    trigger(QStringLiteral("Clear Unpinned History"));
    QStringList left;
    for (const ClipItem &item : m_store->items())
        left << item.text;
    EXPECT_EQ(left, (QStringList{"a", "b"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(StatusItemTest, ClearAllAsksFirst)
{
    // Cancel comes first and must leave the 4 clips. The next round adds the same four texts
    // again, and after Clear All the store must be empty.
    for (const auto &[answer, remaining] :
         {std::pair{QStringLiteral("Cancel"), 4}, std::pair{QStringLiteral("Clear All"), 0}}) {
        fill(4, 1);
        m_popup->show();
        QString question;
        QStringList buttons;
        // Answers the alert from inside its own event loop, once it is up.
        QTimer answerer;
        // answer is a structured binding, which a C++17 lambda can't capture by reference through
        // [&], so it is copied under the same name.
        QObject::connect(&answerer, &QTimer::timeout, [&, answer = answer] {
            auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Until the alert is up there is nothing to answer, and the timer simply tries again
            // 10 ms later.
            if (!alert)
                return;
            // Stopping the timer keeps it from answering twice, and it is also the signal the test
            // waits for below.
            answerer.stop();
            question = alert->text();
            for (QAbstractButton *button : alert->buttons()) {
                buttons << button->text();
                if (alert->buttonRole(button) == QMessageBox::DestructiveRole)
                    buttons.last() += QStringLiteral(" (destructive)");
            }
            // A second pass, so that the texts and roles of the buttons are recorded before the
            // click closes the alert.
            for (QAbstractButton *button : alert->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        });
        // Has to be running before the command is triggered: the alert blocks in its own event
        // loop, and the code after the trigger could not answer it.
        answerer.start(10);

        trigger(QStringLiteral("Clear All History\u2026"));
        // The alert opens once the menu has finished with the click that chose the command.
        processEventsUntil([&] { return !answerer.isActive(); });
        EXPECT_FALSE(answerer.isActive()) << "no alert was shown";
        EXPECT_EQ(question, QStringLiteral("Clear all clipboard history?"));
        EXPECT_TRUE(buttons.contains("Clear All (destructive)")) << buttons.join(',').toStdString();
        EXPECT_TRUE(buttons.contains("Cancel"));
        EXPECT_FALSE(m_popup->isVisible()) << "the popup closes before asking";
        EXPECT_EQ(m_store->items().size(), remaining) << answer.toStdString();
    }
}

TEST_F(StatusItemTest, LeftClickTogglesRightClickShowsTheMenu)
{
    using Access = StatusItemControllerTestAccess;
    Access::click(*m_status, QSystemTrayIcon::Trigger);
    EXPECT_TRUE(m_popup->isVisible());
    Access::click(*m_status, QSystemTrayIcon::Trigger);
    EXPECT_FALSE(m_popup->isVisible());

    Access::click(*m_status, QSystemTrayIcon::Context);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // Index 2 is the first command, after the version line and a separator. value() gives an empty
    // string for a shorter menu, so the check fails instead of reading out of range.
    EXPECT_EQ(menuLines(*menu).value(2), QStringLiteral("Open Clipboard History"));
    EXPECT_FALSE(m_popup->isVisible()) << "a right click never opens the popup";
    // An open menu is the active popup widget, so it is closed before the left click is tried
    // again and the last check expects none.
    menu->close();

    Access::click(*m_status, QSystemTrayIcon::Trigger);
    EXPECT_TRUE(m_popup->isVisible()) << "after the menu a left click toggles again";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The alert of "Clear All History…" runs a nested event loop; the menu it came from must survive
// it, and the next right click must show a working menu.
TEST_F(StatusItemTest, MenuOutlivesTheClearAllAlert)
{
    using Access = StatusItemControllerTestAccess;
    fill(3, 0);
    // The refusal has to come first: it leaves the 3 clips in place for the confirmed round, which
    // then empties the store.
    for (const bool confirmed : {false, true}) {
        int asked = 0;
        // Replaces the real alert with a nested event loop of 50 ms and a fixed answer. Events are
        // handled during that time, just as they are while a real alert is open, so a menu that is
        // deleted too early would show up here.
        PopupControllerTestAccess::setAskClearAll(*m_popup, [&asked, confirmed] {
            ++asked;
            QEventLoop alert;
            QTimer::singleShot(50, &alert, &QEventLoop::quit);
            alert.exec();
            return confirmed;
        });
        Access::click(*m_status, QSystemTrayIcon::Context);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction *clearAll = actionNamed(*menu, QStringLiteral("Clear All History\u2026"));
        ASSERT_NE(clearAll, nullptr);
        // A real mouse click instead of action->trigger(), so the menu goes through its own click
        // handling and closing around the command.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(clearAll).center());
        processEventsUntil([&] { return asked == 1; });
        EXPECT_EQ(asked, 1);
        // One comparison covers both rounds: the store is empty exactly when the question was
        // answered with yes.
        EXPECT_EQ(m_store->items().isEmpty(), confirmed);

        Access::click(*m_status, QSystemTrayIcon::Context);
        auto *again = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(menuLines(*again).value(2), QStringLiteral("Open Clipboard History"));
        again->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(StatusItemTest, WithoutATrayTheItemWaitsForOne)
{
    // The rest of the test describes a session without a tray, so it stops here if the platform
    // offers one.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "headless tests have no tray host";
    ASSERT_NE(m_status->statusItem(), nullptr);
    // Without a host the item has no place on screen, so its geometry gives the popup nothing to
    // align with.
    EXPECT_TRUE(m_status->statusItem()->geometry().isEmpty());
    // The popup still opens, centred instead of under the item.
    m_popup->toggle();
    EXPECT_TRUE(m_popup->isVisible());
}

TEST_F(StatusItemTest, QuitEndsTheEventLoop)
{
    const std::unique_ptr<QMenu> menu = m_status->buildMenu();
    // A zero timer fires once exec() is running. Triggering the action directly would come too
    // early, because a quit before the loop starts has no effect on it.
    QTimer::singleShot(0, menu.get(), [&] { actionNamed(*menu, "Quit Tandrel")->trigger(); });
    // Only a quit that never arrives ends the loop with 1.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// Ctrl+Q quits from every window of the program, not only from the popup.
TEST_F(StatusItemTest, CtrlQQuitsFromEveryWindow)
{
    // open shows one kind of window and returns it, or null when it did not come up, which the
    // loop below reports under the case's name.
    const struct
    {
        const char *name;
        std::function<QWidget *()> open;
    } cases[] = {
        {"preferences window",
         [this]() -> QWidget * {
             m_preferences->show();
             QWidget *window = m_preferences->window();
             // Activation arrives through the event loop, and Qt delivers window shortcuts only in
             // the active window, so the key press must wait for it.
             processEventsUntil([&] { return QApplication::activeWindow() == window; });
             return QApplication::activeWindow() == window ? window : nullptr;
         }},
        {"tray menu",
         [this]() -> QWidget * {
             StatusItemControllerTestAccess::click(*m_status, QSystemTrayIcon::Context);
             return QApplication::activePopupWidget();
         }},
    };
    for (const auto &c : cases) {
        // The tray menu deletes itself once closed.
        const QPointer<QWidget> window = c.open();
        ASSERT_NE(window, nullptr) << c.name;
        // Sent from inside the loop that it should end. With the window as context object, the
        // call is dropped if the window is destroyed first.
        QTimer::singleShot(0, window, [window = window.data()] {
            QWidget *focus = QApplication::focusWidget();
            // The key goes to the focused widget when that is inside this window, as real typing
            // would. Otherwise, as can happen with a menu, it goes to the window itself.
            QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Q,
                            Qt::ControlModifier);
        });
        // Only a quit that never arrives ends the loop with 1.
        QTimer bound;
        // The timer is local to the round, so one that is still pending after a successful quit
        // disappears here and can't end the loop of the next case.
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(3000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << c.name;
        // Quitting may already have closed and deleted the window; the QPointer is null in that
        // case.
        if (window)
            window->close();
    }
}

class MainMenuTest : public ::testing::Test
{
protected:
};

TEST_F(MainMenuTest, HoldsQuitAndTheEditCommands)
{
    const std::unique_ptr<QMenuBar> mainMenu = buildMainMenu();
    // Without a parent the unique_ptr is the menu bar's sole owner.
    EXPECT_EQ(mainMenu->parent(), nullptr);
    const QList<QAction *> items = mainMenu->actions();
    ASSERT_EQ(items.size(), 2);
    ASSERT_NE(items[0]->menu(), nullptr);
    ASSERT_NE(items[1]->menu(), nullptr);
    EXPECT_TRUE(items[0]->menu()->title().isEmpty());
    EXPECT_EQ(items[1]->menu()->title(), QStringLiteral("Edit"));

    EXPECT_EQ(menuLines(*items[0]->menu()), QStringList{"Quit Tandrel"});
    EXPECT_EQ(menuLines(*items[1]->menu()),
              (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));

    // Collects the shortcuts in menu order without the separator: Quit first, then the six edit
    // commands, with Ctrl+Shift+Z for Redo.
    QList<QKeySequence> keys;
    for (const QMenu *menu : {items[0]->menu(), items[1]->menu()}) {
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                keys << action->shortcut();
        }
    }
    EXPECT_EQ(keys, (QList<QKeySequence>{
                        QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_Z),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                        QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_C),
                        QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::CTRL | Qt::Key_A)}));
}

TEST_F(MainMenuTest, EditCommandsActOnTheFocusedLineEdit)
{
    const std::unique_ptr<QMenuBar> mainMenu = buildMainMenu();
    QMenu *edit = mainMenu->actions().at(1)->menu();
    const auto run = [&](const char *title) {
        actionNamed(*edit, QString::fromUtf8(title))->trigger();
    };

    QWidget window;
    auto *field = new QLineEdit(QStringLiteral("tandrel"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // The commands act on the focused widget, so without focus in the field the steps below would
    // fail for the wrong reason.
    ASSERT_EQ(QApplication::focusWidget(), field);

    // text and selected describe the field after the command has run.
    struct Step
    {
        const char *command;
        const char *text;
        const char *selected;
    };
    // The steps build on each other and can't be reordered. Cut empties the field and leaves
    // "tandrel" on the clipboard, two pastes give "tandreltandrel", Undo takes back the second
    // paste and Redo restores it.
    const Step steps[] = {
        {"Select All", "tandrel", "tandrel"},
        {"Copy", "tandrel", "tandrel"},
        {"Cut", "", ""},
        {"Paste", "tandrel", ""},
        {"Paste", "tandreltandrel", ""},
        {"Undo", "tandrel", ""},
        {"Redo", "tandreltandrel", ""},
    };
    for (const Step &step : steps) {
        run(step.command);
        EXPECT_EQ(field->text(), QString::fromUtf8(step.text)) << step.command;
        EXPECT_EQ(field->selectedText(), QString::fromUtf8(step.selected)) << step.command;
    }

    // Without a focused line edit the commands do nothing.
    field->clearFocus();
    // Moves the focus to a plain widget. If the commands still reached the field, Select All
    // followed by Cut would empty it, so the unchanged text shows that they did not.
    window.setFocus();
    run("Select All");
    run("Cut");
    EXPECT_EQ(field->text(), QStringLiteral("tandreltandrel"));
}

} // namespace
