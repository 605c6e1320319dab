/*
 * Decides whether a window belongs to a terminal by looking its class and instance names up in a
 * fixed list.
 */
#include "KeySender.h"

#include <QStringList>

bool isTerminalWindowClass(const QString &windowClass, const QString &instance)
{
    static const QStringList terminals{
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("alacritty"),
        QStringLiteral("kitty"),
        QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("urxvt"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        // Wayland app ids
        QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("org.gnome.Console"),
        QStringLiteral("kgx"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("com.gexperts.Tilix"),
        QStringLiteral("footclient"),
    };
    // The whole name must match, whatever its case: "Konsole" is found, while "test" is not taken
    // for "st".
    const auto known = [](const QString &name) {
        return !name.isEmpty() && terminals.contains(name, Qt::CaseInsensitive);
    };
    // One match is enough, so a window whose class is not listed still counts by its instance.
    return known(windowClass) || known(instance);
}
