// wayland-probe frontmost | paste | reactivate: the Wayland workspace and key sender of Tandrel
// on their own. frontmost prints the active window's app id (or an empty line); paste sends the
// paste keystroke to it; reactivate remembers the active window, prints "remembered APP_ID",
// waits for a line on standard input, brings the remembered window back to the front and prints
// the app id then in front. keyboard is one virtual keyboard for a whole test (sway gives the
// focused window a fresh keyboard focus whenever a keyboard is added, so a keyboard per key press
// would take the focus from the window under test): it reads lines "key MOD+...+KEY" (xdotool's
// notation: ctrl+2, super+shift+c, Return) and "type TEXT" from standard input, and answers each
// with "ok" once the compositor has it. Exits 3 when the compositor lacks the protocol needed.
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySender.h"
#include "platform/wayland/WaylandWorkspace.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QMap>

#include <cstdio>
#include <memory>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

struct XkbDeleter
{
    void operator()(xkb_context *c) const { xkb_context_unref(c); }
    void operator()(xkb_keymap *k) const { xkb_keymap_unref(k); }
};

// The evdev code and shift level that give keysym in keymap; code 0 when none does.
std::pair<quint32, bool> keyFor(xkb_keymap *keymap, xkb_keysym_t keysym)
{
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap); ++code) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t *syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
            if (n == 1 && syms[0] == keysym)
                return {code - 8, level == 1};
        }
    }
    return {0, false};
}

int runKeyboard(QGuiApplication &app, WaylandConnection &connection)
{
    auto *manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
        connection.bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (!manager || !connection.seat())
        return 3;
    std::unique_ptr<xkb_context, XkbDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const WaylandKeySender::Keymap text = WaylandKeySender::keymap();
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap(
        xkb_keymap_new_from_string(context.get(), text.text.constData(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return 1;
    const auto mask = [&](const char *name) {
        return quint32(1) << xkb_keymap_mod_get_index(keymap.get(), name);
    };
    const QMap<QString, std::pair<quint32, quint32>> modifiers{
        {QStringLiteral("ctrl"), {KEY_LEFTCTRL, mask(XKB_MOD_NAME_CTRL)}},
        {QStringLiteral("shift"), {KEY_LEFTSHIFT, mask(XKB_MOD_NAME_SHIFT)}},
        {QStringLiteral("alt"), {KEY_LEFTALT, mask(XKB_MOD_NAME_ALT)}},
        {QStringLiteral("super"), {KEY_LEFTMETA, mask(XKB_MOD_NAME_LOGO)}},
    };

    const int fd = memfd_create("wayland-probe-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.text.constData(), size_t(text.text.size())) != text.text.size())
        return 1;
    zwp_virtual_keyboard_v1 *keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, connection.seat());
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   quint32(text.text.size()));
    close(fd);
    connection.roundtrip();

    quint32 time = 0;
    const auto key = [&](quint32 code, bool down) {
        zwp_virtual_keyboard_v1_key(keyboard, ++time, code, down ? 1 : 0);
    };
    // Presses the modifiers, then the key, then lets go of all of them.
    const auto chord = [&](const QStringList &held, quint32 code) {
        quint32 depressed = 0;
        for (const QString &m : held) {
            key(modifiers.value(m).first, true);
            depressed |= modifiers.value(m).second;
            zwp_virtual_keyboard_v1_modifiers(keyboard, depressed, 0, 0, 0);
        }
        key(code, true);
        key(code, false);
        for (const QString &m : held)
            key(modifiers.value(m).first, false);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    };
    const auto symbol = [&](const QString &name) -> std::pair<quint32, bool> {
        xkb_keysym_t sym =
            name.size() == 1 ? xkb_utf32_to_keysym(name.at(0).unicode())
                             : xkb_keysym_from_name(qPrintable(name), XKB_KEYSYM_CASE_INSENSITIVE);
        return keyFor(keymap.get(), sym);
    };

    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            bool ok = true;
            if (line.startsWith(QLatin1String("key "))) {
                QStringList parts = line.mid(4).split(QLatin1Char('+'));
                const auto [code, shifted] = symbol(parts.takeLast());
                ok = code != 0;
                if (shifted)
                    parts << QStringLiteral("shift");
                if (ok)
                    chord(parts, code);
            } else if (line.startsWith(QLatin1String("type "))) {
                for (const QChar c : line.mid(5)) {
                    const auto [code, shifted] = symbol(QString(c));
                    ok = ok && code != 0;
                    if (code != 0)
                        chord(shifted ? QStringList{QStringLiteral("shift")} : QStringList{}, code);
                }
            } else {
                ok = false;
            }
            connection.roundtrip();
            std::printf("%s\n", ok ? "ok" : "unknown");
            std::fflush(stdout);
        }
    });
    const int status = QGuiApplication::exec();
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwp_virtual_keyboard_manager_v1_destroy(manager);
    connection.roundtrip();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: wayland-probe frontmost | paste | activate APP_ID\n");
        return 2;
    }
    auto connection = std::make_shared<WaylandConnection>();
    if (!connection->isConnected()) {
        std::fprintf(stderr, "wayland-probe: no Wayland display\n");
        return 1;
    }
    WaylandWorkspace workspace(connection, QStringLiteral("wayland-probe"));
    WaylandKeySender keys(connection);
    const QString &command = args.first();
    if (command == QLatin1String("frontmost")) {
        if (!workspace.isAvailable())
            return 3;
        const std::optional<AppWindow> front = workspace.frontmostApplication();
        std::printf("%s\n", front ? qPrintable(front->windowClass) : "");
        return 0;
    }
    if (command == QLatin1String("paste")) {
        if (!keys.isTrusted())
            return 3;
        keys.sendPaste(workspace.frontmostApplication());
        connection->roundtrip();
        return 0;
    }
    if (command == QLatin1String("keyboard"))
        return runKeyboard(app, *connection);
    if (command == QLatin1String("reactivate")) {
        if (!workspace.isAvailable())
            return 3;
        const std::optional<AppWindow> remembered = workspace.frontmostApplication();
        std::printf("remembered %s\n", remembered ? qPrintable(remembered->windowClass) : "");
        std::fflush(stdout);
        // The compositor's events keep arriving while we wait for the go-ahead.
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            input.setEnabled(false);
            if (remembered && !workspace.isActive(*remembered))
                workspace.activate(*remembered);
            connection->roundtrip();
            connection->roundtrip();
            const std::optional<AppWindow> front = workspace.frontmostApplication();
            std::printf("%s\n", front ? qPrintable(front->windowClass) : "");
            QCoreApplication::quit();
        });
        return QGuiApplication::exec();
    }
    std::fprintf(stderr, "wayland-probe: unknown command %s\n", qPrintable(command));
    return 2;
}
