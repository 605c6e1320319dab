/*
 * Pastes by typing Ctrl+V, or Ctrl+Shift+V for terminals, on a virtual keyboard it creates in the
 * compositor. The constructor only binds the manager; the keyboard and its keymap are made at the
 * first sendPaste() and then reused. The keymap also yields the modifier masks, so the key codes
 * and the masks sent with them agree.
 */
#include "platform/wayland/WaylandKeySender.h"

#include "platform/wayland/WaylandConnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QElapsedTimer>

#include <cstring>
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

std::unique_ptr<xkb_keymap, XkbDeleter> compileKeymap()
{
    // The context may go out of scope on return, because a keymap holds its own reference to it.
    std::unique_ptr<xkb_context, XkbDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return nullptr;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    return std::unique_ptr<xkb_keymap, XkbDeleter>(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// Turns a modifier's index into its bit: index 2 gives 1 << 2 = 4. A modifier the keymap lacks
// gives 0, which adds nothing when masks are combined.
quint32 modifierMask(xkb_keymap *keymap, const char *name)
{
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : quint32(1) << index;
}

// Milliseconds since the first call, as key events only need a common time base. The 32-bit value
// wraps after about 49 days.
quint32 timestamp()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint32(clock.elapsed());
}

} // namespace

WaylandKeySender::WaylandKeySender(std::shared_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection))
{
    // A virtual keyboard is created for a seat, so without one the manager is not bound and
    // isTrusted() stays false.
    if (m_connection->seat())
        m_manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            m_connection->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
}

WaylandKeySender::~WaylandKeySender()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        zwp_virtual_keyboard_manager_v1_destroy(m_manager);
    // Others may keep the connection open, so the destroy requests are sent now rather than left
    // in its buffer.
    m_connection->flush();
}

bool WaylandKeySender::isTrusted() const
{
    return m_manager != nullptr;
}

QString WaylandKeySender::unavailableReason() const
{
    if (isTrusted())
        return {};
    return QStringLiteral("This desktop lets no program send keystrokes to others (it offers no "
                          "virtual keyboard), so Tandrel cannot paste for you. The chosen entry is "
                          "put on the clipboard for you to paste.");
}

WaylandKeySender::Keymap WaylandKeySender::keymap()
{
    const auto compiled = compileKeymap();
    if (!compiled)
        return {};
    // The string is allocated by libxkbcommon and belongs to the caller, who releases it with
    // free().
    std::unique_ptr<char, decltype(&::free)> text(
        xkb_keymap_get_as_string(compiled.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &::free);
    if (!text)
        return {};
    return {QByteArray(text.get(), qsizetype(strlen(text.get())) + 1),
            modifierMask(compiled.get(), XKB_MOD_NAME_CTRL),
            modifierMask(compiled.get(), XKB_MOD_NAME_SHIFT)};
}

// On failure m_keyboard stays null, so the next paste tries again from the start.
bool WaylandKeySender::ensureKeyboard()
{
    if (m_keyboard)
        return true;
    if (!m_manager)
        return false;
    Keymap keymap = WaylandKeySender::keymap();
    if (keymap.text.isEmpty())
        return false;
    const int fd = memfd_create("tandrel-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as failure too, since the compositor would get a truncated keymap.
    if (write(fd, keymap.text.constData(), size_t(keymap.text.size())) != keymap.text.size()) {
        close(fd);
        return false;
    }
    m_keymap = std::move(keymap);
    m_keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_connection->seat());
    // The keymap must come before any key; the protocol treats a key sent without one as an error.
    zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   quint32(m_keymap.text.size()));
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed
    // before anything is sent.
    close(fd);
    // Waits until the compositor has handled the new keyboard and its keymap before the first key
    // press follows.
    m_connection->roundtrip();
    return true;
}

void WaylandKeySender::sendPaste(const std::optional<AppWindow> &target)
{
    if (!ensureKeyboard())
        return;
    const bool terminal = target && isTerminalWindowClass(target->windowClass, target->instance);
    // Our keyboard's modifiers are its own: keys the user still holds on the real keyboard do not
    // reach the client while ours is the active one.
    const auto key = [this](quint32 code, bool down) {
        zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), code,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                         : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    const auto modifiers = [this](quint32 depressed) {
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, depressed, 0, 0, 0);
    };
    // With Control at mask 4 and Shift at 1, a terminal gets 5 and other windows, or no known
    // target, get 4.
    const quint32 held = m_keymap.control | (terminal ? m_keymap.shift : 0);
    key(KEY_LEFTCTRL, true);
    if (terminal)
        key(KEY_LEFTSHIFT, true);
    // Key requests carry only a key code, so the modifier state is sent separately, and before V,
    // for V to be read as a shortcut.
    modifiers(held);
    key(KEY_V, true);
    key(KEY_V, false);
    if (terminal)
        key(KEY_LEFTSHIFT, false);
    key(KEY_LEFTCTRL, false);
    // Without this reset the virtual keyboard would go on reporting Ctrl as held after the paste.
    modifiers(0);
    m_connection->flush();
}
