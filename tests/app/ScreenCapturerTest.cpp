/*
 * Runs ScreenCapturer against small shell scripts that take the place of the capture tool and
 * record their runs in a file. Tests request captures, pump the event loop with waitUntil until an
 * outcome shows, then compare the completions, the fake log and the recorded runs. The scripts,
 * the record, the log and the receiver belong to the fixture and are new for each test. Choosing a
 * display is a static function of plain rectangles, so a table covers it without real screens or
 * processes.
 */
#include "recorder/ScreenCapturer.h"
#include "fake/FakeSystemLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A deadline only so that a broken capturer fails instead of hanging the suite.
template <typename Predicate> bool waitUntil(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    // Outcomes arrive through the event loop, so sleeping here instead of pumping events would
    // hold them back until the deadline.
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met by the last batch of events counts even
    // if the 20 s have just run out.
    return done();
}

// primary is a zero-based index into screens, with -1 for none, while expected is a display number
// counted from 1. A pointer at (2000, 500) is on index 1 and so expects 2.
struct DisplayCase
{
    const char *name;
    QList<QRect> screens;
    int primary;
    QPoint pointer;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const DisplayCase &c, std::ostream *os)
{
    *os << c.name;
}

class DisplayIndexTest : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(DisplayIndexTest, ChoosesTheScreenUnderThePointer)
{
    const DisplayCase &c = GetParam();
    EXPECT_EQ(ScreenCapturer::displayIndex(c.screens, c.primary, c.pointer), c.expected) << c.name;
}

// The second screen is 56 pixels shorter, so at x = 2000 the rows 1024 to 1079 belong to no
// screen. The case at (2000, 1050) lands there and falls back to primary index 0, which is display
// 1.
const QList<QRect> twoScreens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayIndexTest,
    ::testing::Values(DisplayCase{"on the first", twoScreens, 0, QPoint(10, 10), 1},
                      DisplayCase{"on the second", twoScreens, 0, QPoint(2000, 500), 2},
                      DisplayCase{"last column of the first", twoScreens, 0, QPoint(1919, 0), 1},
                      DisplayCase{"first column of the second", twoScreens, 0, QPoint(1920, 0), 2},
                      DisplayCase{"outside: the primary", twoScreens, 1, QPoint(-50, 1070), 2},
                      DisplayCase{"below the shorter screen", twoScreens, 0, QPoint(2000, 1050), 1},
                      DisplayCase{"outside, no primary", twoScreens, -1, QPoint(9999, 9999), 1},
                      DisplayCase{"no screens", {}, -1, QPoint(0, 0), 1}));

class ScreenCapturerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A stand-in capture tool: appends its arguments to a file, optionally sleeps, exits.
    QString tool(int exitStatus, const char *pause = "0")
    {
        // The name depends on the exit status alone, so a second tool with the same status in one
        // test replaces the first.
        QString path = dir.filePath(QStringLiteral("tool-%1.sh").arg(exitStatus));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The two-string arg call fills both %1 markers and %2 in one pass and leaves %3 for the
        // status. "start" is written before the sleep and "end" after it, so overlapping runs
        // would show two starts in a row.
        file.write(
            QStringLiteral("#!/bin/sh\necho \"start $*\" >> '%1'\nsleep %2\necho end >> '%1'\n"
                           "exit %3\n")
                .arg(callsPath(), QString::fromLatin1(pause))
                .arg(exitStatus)
                .toUtf8());
        // Closing flushes the script and gives up the write handle; Linux can refuse to execute a
        // file that is still open for writing.
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    QString callsPath() const { return dir.filePath(QStringLiteral("calls")); }

    QStringList calls() const
    {
        QFile file(callsPath());
        // The record exists only after a script has run, so a file that can't be opened reads as
        // no calls.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    FakeSystemLog log;
    QObject receiver;
};

TEST_F(ScreenCapturerTest, MissingToolIsLoggedAndNeverCompletes)
{
    ScreenCapturer capturer(log, dir.filePath(QStringLiteral("missing/tandrel-screencapture")));
    int completions = 0;
    capturer.captureActiveDisplay(&receiver, [&completions] { ++completions; });
    ASSERT_TRUE(waitUntil([this] { return !log.lines().isEmpty(); }));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("Tandrel: failed to run screencapture: "))
        << log.lines().first().toStdString();
    // A line longer than the bare prefix shows that a reason follows it, without fixing the
    // system's wording.
    EXPECT_GT(log.lines().first().size(),
              QStringLiteral("Tandrel: failed to run screencapture: ").size());
    EXPECT_EQ(completions, 0);
}

struct ExitCase
{
    int status;
    const char *line; // empty: success
};

class ScreenCapturerExitTest : public ScreenCapturerTest,
                               public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(ScreenCapturerExitTest, CompletesOnlyAfterStatusZero)
{
    const ExitCase &c = GetParam();
    ScreenCapturer capturer(log, tool(c.status));
    int completions = 0;
    capturer.captureActiveDisplay(&receiver, [&completions] { ++completions; });
    // Waits for either outcome, so a wrong one fails in the checks below at once instead of after
    // the deadline.
    ASSERT_TRUE(waitUntil([&] { return completions > 0 || !log.lines().isEmpty(); }));

    // Headless Qt has a single screen, so the request names display 1.
    EXPECT_EQ(calls(), (QStringList{"start -c -D 1", "end"}));
    if (*c.line == '\0') {
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    } else {
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.line)});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenCapturerExitTest,
    ::testing::Values(ExitCase{0, ""}, ExitCase{1, "Tandrel: screencapture exited with status 1"},
                      ExitCase{3, "Tandrel: screencapture exited with status 3"}));

TEST_F(ScreenCapturerTest, CapturesRunOneAfterAnotherEachWithItsCompletion)
{
    // The 0.2 s pause keeps the first run busy while the second request is made; without a queue
    // the record would read start, start, end, end.
    ScreenCapturer capturer(log, tool(0, "0.2"));
    QStringList completions;
    capturer.captureActiveDisplay(&receiver, [&completions] { completions << "first"; });
    capturer.captureActiveDisplay(&receiver, [&completions] { completions << "second"; });
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions, (QStringList{"first", "second"}));
    EXPECT_EQ(calls(), (QStringList{"start -c -D 1", "end", "start -c -D 1", "end"}));
}

TEST_F(ScreenCapturerTest, GoneReceiverGetsNoCompletion)
{
    ScreenCapturer capturer(log, tool(0, "0.2"));
    auto shortLived = std::make_unique<QObject>();
    bool goneCalled = false;
    bool laterCalled = false;
    capturer.captureActiveDisplay(shortLived.get(), [&goneCalled] { goneCalled = true; });
    // No events are processed between the request and this reset, and the script is written to
    // sleep 0.2 s, so the receiver goes away while its capture is still pending.
    shortLived.reset();
    capturer.captureActiveDisplay(&receiver, [&laterCalled] { laterCalled = true; });
    // The queue is serial: once the later request completed, the earlier one has finished too.
    ASSERT_TRUE(waitUntil([&] { return laterCalled; }));
    EXPECT_FALSE(goneCalled);
}

TEST_F(ScreenCapturerTest, FindsTheToolBesideTheProgramFirst)
{
    // The test binary is built into the same directory as tandrel-screencapture.
    const QString found = ScreenCapturer::findProgram();
    EXPECT_EQ(found,
              QCoreApplication::applicationDirPath() + QStringLiteral("/tandrel-screencapture"));
    // Without an explicit path the constructor must settle on the same program that findProgram
    // reports.
    EXPECT_EQ(ScreenCapturer(log).program(), found);
}

} // namespace
