/*
 * Builds the real application object over fake platform services and checks how its parts behave
 * together: launch, hot keys, loading and saving the history, and what the user is told when
 * something fails. Fixture tests prepare the fakes and scratch folders first, since the
 * application takes its services when constructed and its data folder at launch; they then drive
 * the fakes and read the outcome from the store, the log or the notifier. Much of the work arrives
 * through the event loop, so it is often run before asserting. The last tests need no fixture and
 * cover the about text and the instance lock.
 */
#include "shell/AppComposition.h"
#include "AppTestSupport.h"
#include "HistoryStore.h"
#include "fake/FakePlatform.h"
#include "popup/PopupController.h"
#include "shell/HotKeyManager.h"
#include "shell/InstanceLock.h"
#include "shell/PreferencesWindowController.h"
#include "shell/Settings.h"
#include "shell/StatusItemController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QString utf8 = QStringLiteral("UTF8_STRING");

// Holds the application and everything it runs on. Members are destroyed in reverse order, so
// m_app goes first, while the fakes and both folders still exist; keep it declared last.
class AppCompositionTest : public ::testing::Test
{
protected:
    // Moves the user's settings into a scratch folder so that tests neither read nor change real
    // ones. setPath() does not affect QSettings objects that already exist, so it has to run
    // before the application or Settings opens one.
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_data.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    }

    QStringList storedTexts() const
    {
        QStringList texts;
        for (const ClipItem &item : m_app->store()->items())
            texts << item.text;
        return texts;
    }

    QTemporaryDir m_config;
    QTemporaryDir m_data;
    FakePlatform m_fakes;
    std::unique_ptr<AppComposition> m_app;
};

// Only the constructor runs here. The parts that wait for AppOptions, such as the store, are null
// until launch(), and saveHistory() has to cope with that.
TEST_F(AppCompositionTest, ConstructionLeavesEverythingButWatcherAndHotKeysForLaunch)
{
    m_app = std::make_unique<AppComposition>(m_fakes.take());
    EXPECT_FALSE(m_app->isLaunched());
    EXPECT_EQ(m_app->store(), nullptr);
    EXPECT_EQ(m_app->popup(), nullptr);
    EXPECT_EQ(m_app->statusItem(), nullptr);
    EXPECT_TRUE(m_fakes.hotKeys.grabs().isEmpty());
    // Quitting before launch saves nothing.
    m_app->saveHistory();
    EXPECT_FALSE(QFile::exists(m_data.filePath(QStringLiteral("history.json"))));
}

TEST_F(AppCompositionTest, LaunchBuildsTheWholeApplication)
{
    // Set before the watcher is constructed, so that the single entry expected at the end shows
    // this text was left out.
    m_fakes.pasteboard.setContent({{utf8, "on the clipboard before launch"}});
    m_app = std::make_unique<AppComposition>(m_fakes.take());
    m_app->launch(AppOptions{m_data.path()});

    ASSERT_TRUE(m_app->isLaunched());
    EXPECT_EQ(m_app->store()->directory(), m_data.path());
    EXPECT_EQ(m_app->store()->maxItems(), Settings::defaultMaxItems);
    EXPECT_NE(m_app->paster(), nullptr);
    EXPECT_NE(m_app->preferences(), nullptr);
    EXPECT_NE(m_app->popup(), nullptr);
    EXPECT_NE(m_app->statusItem(), nullptr);
    ASSERT_NE(m_app->mainMenu(), nullptr);
    EXPECT_EQ(m_app->mainMenu()->actions().size(), 2);
    // Compares the whole call list: one grab for each id, in order, and no release or second
    // attempt. Id 1 opens the popup and id 2 starts a display capture.
    EXPECT_EQ(m_fakes.hotKeys.calls(), (QStringList{"grab 1", "grab 2"}));
    using Combination = FakeHotKeyBackend::Combination;
    EXPECT_EQ(m_fakes.hotKeys.grabs().value(1),
              (Combination{Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier}));
    EXPECT_EQ(m_fakes.hotKeys.grabs().value(2),
              (Combination{Qt::Key_3, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier}));

    // The watcher runs with the capture callback in place: the next copy is recorded, the one
    // present at construction is not.
    m_fakes.pasteboard.setContent({{utf8, "copied after launch"}});
    processEventsUntil([&] { return !m_app->store()->items().isEmpty(); });
    EXPECT_EQ(storedTexts(), QStringList{"copied after launch"});
}

TEST_F(AppCompositionTest, NoWayToSendKeystrokesIsLoggedAndShownInPreferences)
{
    m_fakes.keys.setTrusted(false);
    m_app = std::make_unique<AppComposition>(m_fakes.take());
    m_app->launch(AppOptions{m_data.path()});
    const QString reason = QStringLiteral("no way to send keystrokes here");
    EXPECT_TRUE(m_fakes.log.lines().contains(
        QStringLiteral("Tandrel: direct paste is unavailable: ") + reason));
    bool shown = false;
    // Looks through every widget in the process, hidden ones included, because the preferences
    // window is not opened here. The label has to hold the reason alone, without the log prefix.
    for (const QWidget *w : QApplication::allWidgets()) {
        if (const auto *label = qobject_cast<const QLabel *>(w))
            shown = shown || label->text() == reason;
    }
    EXPECT_TRUE(shown);
}

// Where the desktop asks the user, the answer comes after launch: each reason is logged once and
// shown while it holds, and nothing is said while the answer is still to come.
TEST_F(AppCompositionTest, ALaterAnswerAboutKeystrokesIsLoggedOnceAndShownWhileItHolds)
{
    // Unavailable with an empty reason stands for a question the user has not answered yet, so it
    // must leave the log untouched.
    m_fakes.keys.changeAvailability(false, {});
    FakeKeySender &keys = m_fakes.keys;
    m_app = std::make_unique<AppComposition>(m_fakes.take());
    m_app->launch(AppOptions{m_data.path()});
    const QString prefix = QStringLiteral("Tandrel: direct paste is unavailable: ");
    const auto logged = [&] { return m_fakes.log.lines().filter(prefix); };
    // isVisibleTo() asks whether the label would show if the window did, so the check works
    // although the window stays closed. Text alone is not enough: a hidden label may still hold
    // the old reason.
    const auto shown = [&](const QString &reason) {
        for (const QLabel *label : m_app->preferences()->window()->findChildren<QLabel *>()) {
            if (label->text() == reason && label->isVisibleTo(m_app->preferences()->window()))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(logged().isEmpty());

    const QString refused = QStringLiteral("the user said no");
    keys.changeAvailability(false, refused);
    keys.changeAvailability(false, refused);
    EXPECT_EQ(logged(), QStringList{prefix + refused});
    EXPECT_TRUE(shown(refused));

    // Becoming available hides the reason. The refusal after it carries a different text, so it is
    // logged as a second line and takes the first one's place in the window.
    keys.changeAvailability(true, {});
    EXPECT_FALSE(shown(refused));
    const QString closed = QStringLiteral("the desktop took it back");
    keys.changeAvailability(false, closed);
    EXPECT_EQ(logged(), (QStringList{prefix + refused, prefix + closed}));
    EXPECT_TRUE(shown(closed));
}

TEST_F(AppCompositionTest, LaunchLoadsTheHistoryAndQuitSavesIt)
{
    {
        // The inner block destroys this store before the application opens the same folder, so the
        // text can reach the application only through the history file.
        HistoryStore earlier(m_data.path(), 10);
        earlier.add(ClipContent::text(QStringLiteral("from the last run")), std::nullopt,
                    QDateTime::currentDateTimeUtc());
    }
    Settings::registerDefaults();
    Settings::setMaxItems(3);
    m_app = buildApplication(m_fakes.take(), AppOptions{m_data.path()});
    EXPECT_EQ(storedTexts(), QStringList{"from the last run"});
    EXPECT_EQ(m_app->store()->maxItems(), 3);

    // Deleted first, so that finding the file afterwards shows that saveHistory() wrote it and not
    // the earlier store.
    QFile::remove(m_app->store()->historyFilePath());
    m_app->saveHistory();
    EXPECT_TRUE(QFile::exists(m_app->store()->historyFilePath()));
}

TEST_F(AppCompositionTest, LimitBeyond32BitsKeepsTheWholeHistory)
{
    {
        HistoryStore earlier(m_data.path(), 10);
        for (const char *text : {"one", "two", "three"})
            earlier.add(ClipContent::text(QString::fromUtf8(text)), std::nullopt,
                        QDateTime::currentDateTimeUtc());
    }
    Settings::registerDefaults();
    {
        // Writes the settings file directly, under the path set in SetUp(). The block matters:
        // QSettings writes its pending changes when destroyed, and the application must find them
        // on disk.
        QSettings file(m_config.filePath(QStringLiteral("Tandrel/Tandrel.conf")),
                       QSettings::IniFormat);
        // 2147483648 is 2^31, one more than a signed 32-bit integer holds. Narrowed to 32 bits it
        // would typically turn negative, and the three entries could be trimmed away.
        file.setValue(QStringLiteral("maxItems"), QStringLiteral("2147483648"));
    }
    m_app = buildApplication(m_fakes.take(), AppOptions{m_data.path()});
    EXPECT_EQ(m_app->store()->maxItems(), 2147483648);
    EXPECT_EQ(m_app->store()->items().size(), 3);
    m_app->saveHistory();
    HistoryStore reloaded(m_data.path(), 10);
    reloaded.load();
    EXPECT_EQ(reloaded.items().size(), 3);
}

TEST_F(AppCompositionTest, HotKeysToggleThePopupAndCaptureTheDisplay)
{
    m_app = buildApplication(m_fakes.take(), AppOptions{m_data.path()});
    ASSERT_TRUE(m_fakes.hotKeys.press(Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier));
    processEventsUntil([&] { return m_app->popup()->isVisible(); });
    EXPECT_TRUE(m_app->popup()->isVisible());
    m_app->popup()->hide(false);

    // The fakes' capture tool fails; its logged failure shows that the capture ran.
    ASSERT_TRUE(
        m_fakes.hotKeys.press(Qt::Key_3, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier));
    processEventsUntil([&] { return !m_fakes.log.lines().isEmpty(); });
    EXPECT_EQ(m_fakes.log.lines(),
              QStringList{QStringLiteral("Tandrel: screencapture exited with status 1")});
}

} // namespace

namespace {

class FirstStartTest : public AppCompositionTest
{
protected:
    // The fixture has already created m_data, so its own path counts as a later start, while "new"
    // inside it does not exist yet.
    AppOptions options(bool firstStart) const
    {
        // The very first start is told by the missing data folder.
        return AppOptions{firstStart ? m_data.filePath(QStringLiteral("new")) : m_data.path(), 0};
    }
    QString defaultPopupKeys() const
    {
        return Settings::defaultPopupHotKey.toString(QKeySequence::NativeText);
    }
};

TEST_F(FirstStartTest, TheFirstStartSaysHowToOpenThePopupAndShowsItWithoutATray)
{
    FakeNotifier &notifier = m_fakes.notifier;
    m_app = buildApplication(m_fakes.take(), options(true));
    EXPECT_EQ(notifier.notifications(),
              QStringList{QStringLiteral("Tandrel is running: %1 opens your clipboard history")
                              .arg(defaultPopupKeys())});
    EXPECT_EQ(notifier.trayIcon(), m_app->statusItem()->statusItem());
    // Headless there is no tray host: the popup opens so the user sees the program.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    processEventsUntil([this] { return m_app->popup()->isVisible(); });
    EXPECT_TRUE(m_app->popup()->isVisible());
    EXPECT_TRUE(m_app->statusItem()->statusItem()->toolTip().contains(defaultPopupKeys()));
}

TEST_F(FirstStartTest, LaterStartsStayQuiet)
{
    FakeNotifier &notifier = m_fakes.notifier;
    m_app = buildApplication(m_fakes.take(), options(false));
    // Gives anything queued during launch a chance to run; without it a popup opened through the
    // event loop would be missed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(notifier.notifications().isEmpty());
    EXPECT_FALSE(m_app->popup()->isVisible());
}

TEST_F(FirstStartTest, ARefusedHotKeyIsNotifiedWithItsKeyAndWhereToChangeIt)
{
    FakeNotifier &notifier = m_fakes.notifier;
    FakeSystemLog &log = m_fakes.log;
    // Makes the grab of the popup key fail with status 10, the number expected in the log line. It
    // must precede buildApplication(), which registers the keys.
    m_fakes.hotKeys.holdElsewhere(Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier, 10);
    m_app = buildApplication(m_fakes.take(), options(false));

    ASSERT_EQ(notifier.notifications().size(), 1);
    const QString notice = notifier.notifications().first();
    EXPECT_TRUE(notice.startsWith(defaultPopupKeys() + QStringLiteral(" is not available")));
    EXPECT_TRUE(notice.contains(QStringLiteral("Preferences")));
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("Tandrel: RegisterEventHotKey failed for id 1 (status 10)")));
    EXPECT_TRUE(m_app->hotKeys().isRegistered(2)) << "the other key still works";
}

TEST_F(FirstStartTest, AnUnreadableHistoryIsSetAsideAtStartAndTheUserToldWhere)
{
    const QString history = m_data.filePath(QStringLiteral("history.json"));
    QFile file(history);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a history");
    file.close();
    FakeNotifier &notifier = m_fakes.notifier;
    m_app = buildApplication(m_fakes.take(), options(false));

    // The end of the name is not fixed, hence the pattern. The old bytes must survive unchanged
    // under the new name, and the notice must give the full path to them.
    const QStringList aside =
        QDir(m_data.path()).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    const QString keptAt = m_data.filePath(aside.first());
    QFile kept(keptAt);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not a history");
    ASSERT_EQ(notifier.notifications().size(), 1);
    EXPECT_TRUE(notifier.notifications().first().startsWith(
        QStringLiteral("Clipboard history could not be read: ")));
    EXPECT_TRUE(notifier.notifications().first().contains(keptAt));
}

// A file-size limit makes every write of the history fail, for root as well.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with EFBIG instead, whose text is the "File too large" expected
        // below.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_previous;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit is lifted before the signal handler is put back, so no write can meet the limit
    // with the default action in place.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

TEST_F(FirstStartTest, AFailedSaveIsToldOnceUntilASaveSucceeds)
{
    FakeNotifier &notifier = m_fakes.notifier;
    m_app = buildApplication(m_fakes.take(), options(false));
    HistoryStore &store = *m_app->store();
    int clock = 0;
    // Adds one text, waits for its save to finish and then lets the event loop deliver the result.
    // The clock makes each copy later than the last and changes its letter, 'b' for the first and
    // 'c' for the second, so no two texts are equal.
    const auto copyAndSave = [&](qsizetype length) {
        ++clock;
        store.add(ClipContent::text(QString(length, QLatin1Char(char('a' + clock % 26)))),
                  std::nullopt, QDateTime::fromSecsSinceEpoch(1'700'000'000 + clock, Qt::UTC));
        store.waitForSaves();
        QCoreApplication::processEvents();
    };
    const auto failures = [&] {
        return notifier.notifications().filter(QStringLiteral("Clipboard history not saved: "));
    };
    copyAndSave(10);
    ASSERT_TRUE(failures().isEmpty());
    {
        // 4096 characters cannot fit in 64 bytes, so both saves fail; two in a row show that only
        // the first is told.
        FileSizeLimit limit(64);
        copyAndSave(4096);
        copyAndSave(4096);
    }
    ASSERT_EQ(failures().size(), 1) << "the second failure in a row is not told again";
    EXPECT_TRUE(failures().first().contains(store.historyFilePath()));
    EXPECT_TRUE(failures().first().contains(QStringLiteral("File too large")));

    copyAndSave(10);
    EXPECT_EQ(failures().size(), 1) << "a successful save tells nothing";
    {
        FileSizeLimit limit(64);
        copyAndSave(4096);
    }
    EXPECT_EQ(failures().size(), 2) << "a failure after a success is told again";
}

TEST_F(FirstStartTest, AChangedKeyIsRegisteredAtStart)
{
    Settings::registerDefaults();
    // Changed before the application is built, so launch has to take id 2 from the settings while
    // the popup key keeps its default.
    Settings::setCaptureHotKey(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    FakeHotKeyBackend &backend = m_fakes.hotKeys;
    m_app = buildApplication(m_fakes.take(), options(false));
    EXPECT_EQ(backend.grabs().value(2),
              (FakeHotKeyBackend::Combination{Qt::Key_P, Qt::ControlModifier | Qt::AltModifier}));
    EXPECT_TRUE(backend.press(Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier));
}

} // namespace

namespace {

TEST(AboutBoxTest, NamesTheVersionWhatTandrelDoesAndItsLicence)
{
    const QString text = PopupController::aboutText();
    EXPECT_TRUE(text.contains(QStringLiteral("Tandrel ") + QCoreApplication::applicationVersion()));
    EXPECT_TRUE(text.contains(QStringLiteral("Clipboard history")));
    EXPECT_TRUE(text.contains(QStringLiteral("MIT License")));
}

} // namespace

// Another user can create files in a world-writable folder: the lock goes there only when the
// runtime directory is this user's own, 0700.
TEST(InstanceLockTest, RuntimeDirectoryIsUsedOnlyWhenPrivate)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString dataDirectory = AppComposition::defaultDataDirectory();
    // Qt's permission flags use one hex digit each for owner, user, group and other, so 0x7777
    // grants everything to everyone, which is 0777 on disk. The last case adds a single read bit
    // for the group: even that rules the folder out.
    const struct
    {
        const char *name;
        QFile::Permissions mode;
        bool used;
    } cases[] = {
        {"0700", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, true},
        {"world-writable", QFile::Permissions(0x7777), false},
        {"group-readable",
         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        ASSERT_TRUE(QFile::setPermissions(runtime.path(), c.mode));
        EXPECT_EQ(InstanceLock::directory(), c.used ? runtime.path() : dataDirectory);
    }
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::directory(), dataDirectory);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("XDG_DATA_HOME", oldData);
}

// Without a runtime directory the lock lies in the data directory, owner-only like everything
// there whatever the umask, and it keeps a second instance out.
TEST(InstanceLockTest, FallsBackToTheDataDirectoryOwnerOnly)
{
    QTemporaryDir home;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    // Under this mask a file created with mode 0666 would end up as 0644, so the 0600 below has to
    // come from the lock's own code.
    const mode_t oldMask = ::umask(022);
    {
        InstanceLock first;
        ASSERT_EQ(first.tryAcquire(), InstanceLock::Outcome::acquired);
        EXPECT_EQ(QFileInfo(first.path()).absolutePath(), AppComposition::defaultDataDirectory());
        struct stat status;
        ASSERT_EQ(::stat(QFile::encodeName(first.path()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        // Tried while first is still in scope, and from the same process, so the lock has to
        // conflict there too; POSIX record locks would not.
        InstanceLock second;
        EXPECT_EQ(second.tryAcquire(), InstanceLock::Outcome::heldByAnother);
    }
    ::umask(oldMask);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("XDG_DATA_HOME", oldData);
}
