/*
 * Checks how choosePlatform() picks a clipboard backend from the environment, and what
 * createPlatform() returns when there is none. Each table row sets or unsets WAYLAND_DISPLAY and
 * DISPLAY, then compares the backend, the Qt platform name and the start of the description. The
 * fixture saves the variables first and puts them back afterwards, since they belong to the whole
 * test process.
 */
#include "platform/PlatformChooser.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// The sessions a compositor-less test can stage: WAYLAND_DISPLAY naming a socket that nobody
// serves stands for a Wayland session whose compositor Tandrel cannot use.
struct ChoiceCase
{
    const char *name;
    bool waylandDisplay;
    // An empty string means that DISPLAY is unset, not set to an empty value.
    const char *display;
    PlatformChoice::Backend backend;
    const char *qtPlatform;
    // Only the start is compared, so further detail may follow it in the real description.
    const char *descriptionStart;
};

void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlatformChooserTest : public ::testing::TestWithParam<ChoiceCase>
{
protected:
    void SetUp() override
    {
        // The optional keeps an unset variable apart from one set to an empty value, so that
        // TearDown can restore either state.
        for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY", "XDG_RUNTIME_DIR"})
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                           ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt);
        // The new folder is empty, so the socket name used below cannot match a real compositor of
        // the person running the tests.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    QTemporaryDir m_runtime;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

TEST_P(PlatformChooserTest, ChoosesFromTheSession)
{
    const ChoiceCase &c = GetParam();
    if (c.waylandDisplay)
        qputenv("WAYLAND_DISPLAY", "wayland-nobody-serves");
    else
        qunsetenv("WAYLAND_DISPLAY");
    if (*c.display)
        qputenv("DISPLAY", c.display);
    else
        qunsetenv("DISPLAY");

    const PlatformChoice choice = choosePlatform();
    EXPECT_EQ(choice.backend, c.backend);
    EXPECT_EQ(choice.qtPlatform, QByteArray(c.qtPlatform));
    EXPECT_TRUE(choice.description.startsWith(QString::fromUtf8(c.descriptionStart)))
        << choice.description.toStdString();
}

// X11 is chosen whenever DISPLAY is set here, even after Wayland fails; the description then also
// gives the Wayland reason. With no usable display, the Qt platform name stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformChooserTest,
    ::testing::Values(
        ChoiceCase{"X11Session", false, ":7", PlatformChoice::Backend::x11, "xcb",
                   "Tandrel: clipboard backend: X11 (DISPLAY :7)"},
        ChoiceCase{"WaylandUnusableWithXWayland", true, ":7", PlatformChoice::Backend::x11, "xcb",
                   "Tandrel: clipboard backend: X11 under XWayland (DISPLAY :7): cannot connect "
                   "to the Wayland display"},
        ChoiceCase{"WaylandUnusableAlone", true, "", PlatformChoice::Backend::none, "",
                   "Tandrel: cannot watch the clipboard: cannot connect to the Wayland display"},
        ChoiceCase{"NoSession", false, "", PlatformChoice::Backend::none, "",
                   "Tandrel: cannot watch the clipboard: neither WAYLAND_DISPLAY nor DISPLAY is "
                   "set"}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

// The choice's description comes back unchanged as the error, so the user can be told why no
// pasteboard was made.
TEST(PlatformChooser, NoBackendBuildsNothing)
{
    PlatformChoice choice;
    choice.description = QStringLiteral("Tandrel: cannot watch the clipboard: test");
    QString error;
    const PlatformServices services = createPlatform(choice, &error);
    EXPECT_FALSE(services.pasteboard);
    EXPECT_EQ(error, choice.description);
}
