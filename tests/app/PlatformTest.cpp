#include "platform/KeySender.h"

#include <gtest/gtest.h>

struct TerminalCase
{
    const char *windowClass;
    const char *instance;
    bool terminal;
};

class TerminalWindowClassTest : public ::testing::TestWithParam<TerminalCase>
{
};

TEST_P(TerminalWindowClassTest, MatchesKnownTerminals)
{
    const TerminalCase &c = GetParam();
    EXPECT_EQ(isTerminalWindowClass(QString::fromUtf8(c.windowClass), QString::fromUtf8(c.instance)),
              c.terminal)
        << c.windowClass << " / " << c.instance;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalWindowClassTest,
    ::testing::Values(TerminalCase{"Gnome-terminal", "gnome-terminal-server", true},
                      TerminalCase{"konsole", "konsole", true},
                      TerminalCase{"Xfce4-terminal", "xfce4-terminal", true},
                      TerminalCase{"Terminator", "terminator", true},
                      TerminalCase{"Tilix", "tilix", true},
                      TerminalCase{"Alacritty", "Alacritty", true},
                      TerminalCase{"kitty", "kitty", true},
                      TerminalCase{"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
                      TerminalCase{"foot", "foot", true},
                      TerminalCase{"URxvt", "urxvt", true},
                      TerminalCase{"st-256color", "st", true},
                      // Only the instance names the terminal.
                      TerminalCase{"SomethingElse", "KITTY", true},
                      TerminalCase{"firefox", "Navigator", false},
                      TerminalCase{"Gedit", "gedit", false},
                      // Names that merely contain a terminal's name are not terminals.
                      TerminalCase{"Steam", "steamwebhelper", false},
                      TerminalCase{"footnotes", "", false},
                      TerminalCase{"", "", false}));
