/*
 * Tests Settings against real configuration files in temporary directories, and the
 * launch-at-login switch against fake login items and a fake log. The fixture points QSettings at
 * a new directory and then registers the defaults, so reads and writes stay away from the
 * account's own file. Some tests write through Settings and inspect the file, others write the
 * file and read it back through Settings.
 */
#include "shell/Settings.h"
#include "fake/FakeLoginItems.h"
#include "fake/FakeSystemLog.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // setPath affects only QSettings objects created after it, so it has to run before
        // Settings opens its store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        Settings::registerDefaults();
    }

    QString configFile() const { return m_home.filePath(QStringLiteral("Tandrel/Tandrel.conf")); }

    QTemporaryDir m_home;
};

TEST_F(SettingsTest, FreshAccountReadsTheDefaultsWithoutWritingThem)
{
    EXPECT_EQ(Settings::maxItems(), 500);
    EXPECT_TRUE(Settings::pasteDirectly());
    EXPECT_TRUE(Settings::previewImagesOnHover());
    // Reading a default must not store it; otherwise the file would pin today's default as if the
    // user had chosen it.
    EXPECT_FALSE(QFile::exists(configFile()));
}

TEST_F(SettingsTest, UserValuesWinOverDefaultsAndPersist)
{
    Settings::setMaxItems(1000);
    Settings::setPasteDirectly(false);
    Settings::setPreviewImagesOnHover(false);

    EXPECT_EQ(Settings::maxItems(), 1000);
    EXPECT_FALSE(Settings::pasteDirectly());
    EXPECT_FALSE(Settings::previewImagesOnHover());

    // What another run of the program finds in the file.
    QSettings file(configFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("maxItems")).toInt(), 1000);
    EXPECT_EQ(file.value(QStringLiteral("pasteDirectly")).toBool(), false);
    EXPECT_EQ(file.value(QStringLiteral("previewImagesOnHover")).toBool(), false);
}

// What a user writes into Tandrel.conf by hand, read back as the limit.
TEST_F(SettingsTest, LimitWrittenByHandIsReadAsA64BitInteger)
{
    // The values sit on the edges of integer types. 2147483648 is one above the 32-bit maximum,
    // and 4294967296 would become 0 if cut to 32 bits. The 20-digit number exceeds 64 bits and is
    // expected to stop at the maximum, while 0 and -3 come back unchanged.
    const struct
    {
        const char *written;
        qint64 read;
    } cases[] = {
        {"1000", 1000},
        {"2147483647", 2147483647},
        {"2147483648", 2147483648},
        {"4294967296", 4294967296},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"99999999999999999999", std::numeric_limits<qint64>::max()},
        {"0", 0},
        {"-3", -3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        // A file of its own per case: QSettings keeps what it read while size and time match.
        QTemporaryDir home;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        // QFile creates the file but not its directory, so opening would fail without this.
        QDir().mkpath(home.filePath(QStringLiteral("Tandrel")));
        QFile file(home.filePath(QStringLiteral("Tandrel/Tandrel.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // QSettings keeps keys without a group under [General] in INI files, so this is read as
        // plain maxItems.
        file.write(QByteArray("[General]\nmaxItems=") + c.written + "\n");
        file.close();
        EXPECT_EQ(Settings::maxItems(), c.read);
    }
}

TEST_F(SettingsTest, ValueSetOutsideTheProgramIsUsedUnchanged)
{
    {
        // The inner scope matters: the destructor writes pending changes to disk, so the 0 is in
        // the file before Settings reads it.
        QSettings file(configFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("maxItems"), 0);
    }
    EXPECT_EQ(Settings::maxItems(), 0);
}

// failure holds the error the fake reports, or nothing for success. expectedRequests lists the
// changes that must reach the login items, which is none when canChange is false.
struct LaunchAtLoginCase
{
    const char *name;
    bool canChange;
    std::optional<QString> failure;
    bool requested;
    QList<bool> expectedRequests;
    bool expectedEnabled;
    QStringList expectedLog;
};

class LaunchAtLoginTest : public ::testing::TestWithParam<LaunchAtLoginCase>
{
};

TEST_P(LaunchAtLoginTest, ChangesTheLoginItemAndLogsOnlyFailures)
{
    const LaunchAtLoginCase &c = GetParam();
    FakeLoginItems loginItems;
    FakeSystemLog log;
    loginItems.setCanChange(c.canChange);
    loginItems.setFailure(c.failure);

    Settings::setLaunchAtLogin(loginItems, log, c.requested);

    EXPECT_EQ(loginItems.requests(), c.expectedRequests);
    // Read back from the login items, not from the request: in the refused case true was
    // requested, yet the state must still be false.
    EXPECT_EQ(Settings::launchAtLogin(loginItems), c.expectedEnabled);
    EXPECT_EQ(log.lines(), c.expectedLog);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchAtLoginTest,
    ::testing::Values(
        LaunchAtLoginCase{"Enables", true, std::nullopt, true, {true}, true, {}},
        LaunchAtLoginCase{"Disables", true, std::nullopt, false, {false}, false, {}},
        LaunchAtLoginCase{
            "UnknownExecutableChangesNothingSilently", false, std::nullopt, true, {}, false, {}},
        LaunchAtLoginCase{
            "RefusedChangeIsLoggedAndStateStays",
            true,
            QStringLiteral("cannot write tandrel.desktop"),
            true,
            {true},
            false,
            {QStringLiteral(
                "Tandrel: launch-at-login change failed: cannot write tandrel.desktop")}}),
    [](const ::testing::TestParamInfo<LaunchAtLoginCase> &info) {
        // This becomes part of the test's name, where GoogleTest accepts only letters, digits and
        // underscores, so the case names can't contain spaces.
        return std::string(info.param.name);
    });

} // namespace
