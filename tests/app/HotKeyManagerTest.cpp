/*
 * Tests how HotKeyManager registers, replaces, refuses and releases hot keys, with a fake backend
 * that records the grabs and a fake log. Registering asks the backend for a grab; a press comes
 * back as a signal carrying the id, and the handler runs in a later turn of the event loop. The
 * tests therefore process events before they read their counters. Refusals show up both in the log
 * lines and in isRegistered.
 */
#include "shell/HotKeyManager.h"
#include "fake/FakeHotKeyBackend.h"
#include "fake/FakeSystemLog.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr Qt::KeyboardModifiers HotKey1Modifiers = Qt::MetaModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers HotKey2Modifiers =
    Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier;

class HotKeyManagerTest : public ::testing::Test
{
protected:
    FakeHotKeyBackend backend;
    FakeSystemLog log;
    // Declared after backend and log, which it uses, so it is destroyed before them and can still
    // release its grabs.
    HotKeyManager manager{&backend, log};
    int firstRuns = 0;
    int secondRuns = 0;

    // Each id has its own counter, so a test can tell which handler ran.
    void registerBoth()
    {
        manager.registerHotKey(1, Qt::Key_C, HotKey1Modifiers, [this] { ++firstRuns; });
        manager.registerHotKey(2, Qt::Key_3, HotKey2Modifiers, [this] { ++secondRuns; });
    }
};

TEST_F(HotKeyManagerTest, PressRunsItsOwnHandlerOnceInALaterTurn)
{
    registerBoth();
    EXPECT_EQ(backend.grabs().value(1),
              (FakeHotKeyBackend::Combination{Qt::Key_C, HotKey1Modifiers}));
    EXPECT_EQ(backend.grabs().value(2),
              (FakeHotKeyBackend::Combination{Qt::Key_3, HotKey2Modifiers}));

    ASSERT_TRUE(backend.press(Qt::Key_3, HotKey2Modifiers));
    EXPECT_EQ(secondRuns, 0) << "the handler must not run inside the backend's notification";
    QCoreApplication::processEvents();
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(firstRuns, 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(HotKeyManagerTest, RegisteringAnIdAgainReplacesTheEarlierHotKey)
{
    manager.registerHotKey(1, Qt::Key_C, HotKey1Modifiers, [this] { ++firstRuns; });
    manager.registerHotKey(1, Qt::Key_V, HotKey1Modifiers, [this] { ++secondRuns; });

    // The old grab is released before the new one is taken under the same id. The handler is
    // replaced too, so only secondRuns moves below.
    EXPECT_EQ(backend.calls(), (QStringList{"grab 1", "ungrab 1", "grab 1"}));
    EXPECT_FALSE(backend.press(Qt::Key_C, HotKey1Modifiers));
    EXPECT_TRUE(backend.press(Qt::Key_V, HotKey1Modifiers));
    QCoreApplication::processEvents();
    EXPECT_EQ(firstRuns, 0);
    EXPECT_EQ(secondRuns, 1);
}

struct RefusalCase
{
    // Either 1 or 2, the ids that registerBoth uses.
    quint32 refusedId;
    int status;
    const char *line;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << "id " << c.refusedId << " status " << c.status;
}

// The base is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class HotKeyRefusalTest : public HotKeyManagerTest,
                          public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(HotKeyRefusalTest, RefusedGrabIsLoggedAndTheOtherKeyStillWorks)
{
    const RefusalCase &c = GetParam();
    // The combination must be held before registerBoth, because the refusal happens while
    // grabbing.
    if (c.refusedId == 1)
        backend.holdElsewhere(Qt::Key_C, HotKey1Modifiers, c.status);
    else
        backend.holdElsewhere(Qt::Key_3, HotKey2Modifiers, c.status);
    registerBoth();

    // Comparing the whole list also proves that the accepted key logs nothing.
    EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.line)});
    EXPECT_FALSE(manager.isRegistered(c.refusedId));
    const quint32 otherId = c.refusedId == 1 ? 2 : 1;
    EXPECT_TRUE(manager.isRegistered(otherId));

    // With refusedId 1 the first press finds no grab and returns false, the second returns true,
    // and the counters end at 0 and 1.
    EXPECT_EQ(backend.press(Qt::Key_C, HotKey1Modifiers), c.refusedId != 1);
    EXPECT_EQ(backend.press(Qt::Key_3, HotKey2Modifiers), c.refusedId != 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(firstRuns, c.refusedId == 1 ? 0 : 1);
    EXPECT_EQ(secondRuns, c.refusedId == 2 ? 0 : 1);
}

TEST_F(HotKeyManagerTest, GrabRefusedLaterIsLoggedOnceAndTheOtherKeyStillWorks)
{
    registerBoth();
    ASSERT_TRUE(manager.isRegistered(1));
    // Here the grab succeeded first, so the manager has to drop a registration it already reported
    // as good.
    backend.refuseLater(1, -1);
    // A second word about the same grab adds nothing.
    backend.refuseLater(1, -1);

    EXPECT_EQ(log.lines(), QStringList{"Tandrel: RegisterEventHotKey failed for id 1 (status -1)"});
    EXPECT_FALSE(manager.isRegistered(1));
    EXPECT_TRUE(manager.isRegistered(2));
    EXPECT_TRUE(backend.press(Qt::Key_3, HotKey2Modifiers));
    QCoreApplication::processEvents();
    EXPECT_EQ(secondRuns, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HotKeyRefusalTest,
    ::testing::Values(
        RefusalCase{2, 10, "Tandrel: RegisterEventHotKey failed for id 2 (status 10)"},
        RefusalCase{1, 10, "Tandrel: RegisterEventHotKey failed for id 1 (status 10)"},
        RefusalCase{2, -1, "Tandrel: RegisterEventHotKey failed for id 2 (status -1)"}));

TEST_F(HotKeyManagerTest, PressFromAnotherThreadRunsTheHandlerOnTheGuiThread)
{
    QThread *ranOn = nullptr;
    manager.registerHotKey(1, Qt::Key_C, HotKey1Modifiers,
                           [&ranOn] { ranOn = QThread::currentThread(); });
    // The thread is joined before events are processed, so the press has been emitted in full and
    // its handler can run only in the GUI thread's own turn.
    std::thread([this] { emit backend.pressed(1); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(HotKeyManagerTest, UnknownIdsAndUnregisteredKeysRunNothing)
{
    registerBoth();
    // No hot key was registered under 7.
    emit backend.pressed(7);
    manager.unregister();
    EXPECT_TRUE(backend.grabs().isEmpty());
    // Emitted directly, past the now empty grab table, so the manager itself has to ignore an id
    // it has given up.
    emit backend.pressed(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(firstRuns + secondRuns, 0);
}

TEST_F(HotKeyManagerTest, ReleasesItsGrabsWhenDestroyed)
{
    {
        // A second manager on the same backend; the block ends its life while the backend is still
        // there to show what was released.
        HotKeyManager scoped(&backend, log);
        scoped.registerHotKey(5, Qt::Key_X, HotKey1Modifiers, [] {});
        EXPECT_TRUE(backend.grabs().contains(5));
    }
    EXPECT_FALSE(backend.grabs().contains(5));
}

} // namespace
