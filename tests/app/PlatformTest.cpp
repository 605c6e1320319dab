/*
 * Covers two helpers: the test for terminal window classes, and the autostart entry that launches
 * the program at login. The terminal cases are a plain table of class and instance names. The
 * login tests point XDG_CONFIG_HOME at a temporary folder, let XdgLoginItems write, read or remove
 * its desktop file there, and compare the result with the file on disk.
 */
#include "platform/KeySender.h"
#include "platform/x11/XdgLoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct TerminalCase
{
    const char *windowClass;
    const char *instance;
    bool terminal;
};

void PrintTo(const TerminalCase &c, std::ostream *os)
{
    *os << c.windowClass << "/" << c.instance;
}

class TerminalWindowClassTest : public ::testing::TestWithParam<TerminalCase>
{
};

// Either name is enough for a match, and case does not matter: the instance "KITTY" counts
// although its class is unknown. Two empty names match nothing.
TEST_P(TerminalWindowClassTest, MatchesKnownTerminals)
{
    const TerminalCase &c = GetParam();
    EXPECT_EQ(
        isTerminalWindowClass(QString::fromUtf8(c.windowClass), QString::fromUtf8(c.instance)),
        c.terminal)
        << c.windowClass << " / " << c.instance;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalWindowClassTest,
    ::testing::Values(
        TerminalCase{"Gnome-terminal", "gnome-terminal-server", true},
        TerminalCase{"konsole", "konsole", true},
        TerminalCase{"Xfce4-terminal", "xfce4-terminal", true},
        TerminalCase{"Terminator", "terminator", true}, TerminalCase{"Tilix", "tilix", true},
        TerminalCase{"Alacritty", "Alacritty", true}, TerminalCase{"kitty", "kitty", true},
        TerminalCase{"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
        TerminalCase{"foot", "foot", true}, TerminalCase{"URxvt", "urxvt", true},
        TerminalCase{"st-256color", "st", true},
        // Wayland app ids stand in both places.
        TerminalCase{"org.gnome.Terminal", "org.gnome.Terminal", true},
        TerminalCase{"org.kde.konsole", "org.kde.konsole", true},
        TerminalCase{"footclient", "footclient", true},
        TerminalCase{"org.gnome.TextEditor", "org.gnome.TextEditor", false},
        // Only the instance names the terminal.
        TerminalCase{"SomethingElse", "KITTY", true}, TerminalCase{"firefox", "Navigator", false},
        TerminalCase{"Gedit", "gedit", false},
        // Names that merely contain a terminal's name are not terminals.
        TerminalCase{"Steam", "steamwebhelper", false}, TerminalCase{"footnotes", "", false},
        TerminalCase{"", "", false}));

// Launch at login: an autostart entry in a temporary XDG_CONFIG_HOME.
class XdgLoginItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // An unset variable reads as a null array, which TearDown uses to choose between unsetting
        // it and restoring a value.
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Must be set before a test builds its XdgLoginItems, so that the entry lands in the
        // temporary folder and not in the user's own autostart folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
    void TearDown() override
    {
        if (m_savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    }
    // An executable file at name inside the temporary folder.
    QString makeProgram(const QString &name)
    {
        QString path = m_config.filePath(name);
        // The name may contain folders, as in "bin/tandrel", and QFile::open() does not create
        // them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Leaves the owner able to read and run the file; without this call it would not be
        // executable.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    }
    QString entryPath() const
    {
        return m_config.filePath(QStringLiteral("autostart/tandrel.desktop"));
    }
    QString readEntry() const
    {
        QFile file(entryPath());
        // A missing entry reads as an empty string, so the content checks fail with a message.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_config;
    QByteArray m_savedConfigHome;
};

TEST_F(XdgLoginItemsTest, EnableWritesEntryAndDisableRemovesIt)
{
    XdgLoginItems items(makeProgram(QStringLiteral("bin/tandrel")));
    ASSERT_TRUE(items.canChange());
    EXPECT_EQ(items.entryPath(), entryPath());
    EXPECT_FALSE(items.isEnabled());

    // setEnabled() returns an optional error, so nullopt means success.
    EXPECT_EQ(items.setEnabled(true), std::nullopt);
    EXPECT_TRUE(items.isEnabled());
    const QString entry = readEntry();
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    // The newlines on both sides make the match cover a whole line. The path is expected without
    // quotes, so this relies on a temporary folder whose name needs none.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") +
                               m_config.filePath(QStringLiteral("bin/tandrel")) +
                               QLatin1Char('\n')))
        << entry.toStdString();

    EXPECT_EQ(items.setEnabled(false), std::nullopt);
    EXPECT_FALSE(items.isEnabled());
    EXPECT_FALSE(QFile::exists(entryPath()));
    // Disabling what is already off is not a failure.
    EXPECT_EQ(items.setEnabled(false), std::nullopt);
}

// An entry counts as enabled unless its [Desktop Entry] group says Hidden=true. Spaces around the
// equals sign are accepted, and a missing key means visible.
TEST_F(XdgLoginItemsTest, HiddenEntryCountsAsDisabled)
{
    XdgLoginItems items(makeProgram(QStringLiteral("tandrel")));
    const struct
    {
        const char *text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=tandrel\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\nExec=tandrel\n", false},
        {"[Desktop Entry]\nExec=tandrel\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=tandrel\n", true},
        // Hidden in another group does not hide the entry.
        {"[Desktop Entry]\nExec=tandrel\n[Desktop Action x]\nHidden=true\n", true},
    };
    // Nothing has been enabled yet in this test, so the autostart folder has to be made by hand.
    QDir().mkpath(QFileInfo(entryPath()).absolutePath());
    for (const auto &c : cases) {
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closing flushes the buffered text, so that isEnabled() reads the complete file.
        file.close();
        EXPECT_EQ(items.isEnabled(), c.enabled) << c.text;
    }
    // Enabling replaces a hidden entry with a visible one.
    EXPECT_EQ(items.setEnabled(true), std::nullopt);
    EXPECT_TRUE(items.isEnabled());
}

// Two layers of escaping apply. Inside quotes, a dollar sign, double quote or backslash gets a
// backslash in front; then every backslash is doubled for the desktop file. So a dollar sign ends
// up behind two backslashes, and one backslash becomes four. The C++ literals double them once
// more. A percent sign is doubled too, but does not call for quotes.
TEST_F(XdgLoginItemsTest, ExecValueQuoting)
{
    const struct
    {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/tandrel", "/usr/bin/tandrel"},
        {"/opt/My Apps/tandrel", "\"/opt/My Apps/tandrel\""},
        {"/opt/a$b/tandrel", "\"/opt/a\\\\$b/tandrel\""},
        {"/opt/say \"hi\"/t", "\"/opt/say \\\\\"hi\\\\\"/t\""},
        {"/opt/back\\slash/t", "\"/opt/back\\\\\\\\slash/t\""},
        {"/opt/100%/t", "/opt/100%%/t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XdgLoginItems::execValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec))
            << c.path;
    // A path with a line break has no valid Exec value, so nullopt is returned instead of a broken
    // entry.
    EXPECT_EQ(XdgLoginItems::execValue(QStringLiteral("/opt/line\nbreak/t")), std::nullopt);
}

TEST_F(XdgLoginItemsTest, PathWithSpacesIsQuotedInEntry)
{
    const QString program = makeProgram(QStringLiteral("My Apps/tandrel"));
    XdgLoginItems items(program);
    ASSERT_EQ(items.setEnabled(true), std::nullopt);
    EXPECT_TRUE(
        readEntry().contains(QStringLiteral("\nExec=\"") + program + QStringLiteral("\"\n")))
        << readEntry().toStdString();
}

// Covers an absolute path with no file behind it and a relative path. Both must be refused with an
// error, and no entry may be left on disk.
TEST_F(XdgLoginItemsTest, UnknownExecutableCannotBeEnabled)
{
    for (const QString &path : {m_config.filePath(QStringLiteral("missing/tandrel")),
                                QStringLiteral("relative/tandrel")}) {
        XdgLoginItems items(path);
        EXPECT_FALSE(items.canChange()) << path.toStdString();
        EXPECT_NE(items.setEnabled(true), std::nullopt);
        EXPECT_FALSE(items.isEnabled());
        EXPECT_FALSE(QFile::exists(entryPath()));
    }
}
