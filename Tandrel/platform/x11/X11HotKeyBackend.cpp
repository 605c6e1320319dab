/*
 * Resolves a Qt key and modifiers to X keycodes and a modifier mask, grabs them on the root window
 * once for each lock-key state, and matches later key presses against what it stored. grab() adds
 * an entry to m_grabs after the server has accepted every request for it, and releaseGrab() undoes
 * the same set of requests. nativeEventFilter() strips the lock bits from a press before it
 * compares, so one stored entry covers every variant. Without an X connection the filter is not
 * installed and grab() answers NoXConnection.
 */
#include "platform/x11/X11HotKeyBackend.h"

#include "platform/x11/Xcb.h"

#include <QCoreApplication>

namespace {

// Looked up through the server's modifier map, because which modifier bit Num Lock occupies
// depends on the keyboard setup.
constexpr xcb_keysym_t NumLockKeysym = 0xff7f;

} // namespace

X11HotKeyBackend::X11HotKeyBackend(QObject *parent) : HotKeyBackend(parent)
{
    m_connection = Xcb::qtConnection();
    if (!m_connection)
        return;
    m_root = Xcb::rootWindow(m_connection);
    m_keySymbols = xcb_key_symbols_alloc(m_connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    if (!m_connection)
        return;
    // The grabs belong to Qt's connection, not to this object, so they would outlast it. They go
    // before m_keySymbols is freed, since releaseGrab() needs it to find Num Lock.
    for (const Grab &grab : std::as_const(m_grabs))
        releaseGrab(grab);
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_keySymbols);
}

std::optional<xcb_keysym_t> X11HotKeyBackend::keysymForKey(int key)
{
    // X has separate keysyms for upper and lower case where Qt has one code per letter; the
    // lower-case one is used and Shift travels in the modifier mask. Qt::Key_C is 2 past Key_A,
    // which gives 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a');
    // Below the letters, and in Latin-1, Qt's key codes are the keysyms.
    if ((key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) || (key >= 0xa0 && key <= 0xff))
        return xcb_keysym_t(key);
    // Both ranges are contiguous: Key_F5 is 4 past Key_F1, so it becomes 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    // Qt's Key_Enter is the keypad key, whose keysym differs from that of Return.
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Pause:
        return 0xff13;
    case Qt::Key_Print:
        return 0xff61;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    default:
        return std::nullopt;
    }
}

// Alt is taken as Mod1 and Meta as Mod4, so Shift+Meta gives 0x01 | 0x40 = 0x41. A modifier added
// here must also join the relevant mask in nativeEventFilter(), or its presses would not match.
uint16_t X11HotKeyBackend::modifierMask(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The map has eight rows of keycodes_per_modifier codes, and row n stands for bit 1 << n. With
// four codes per row, Num Lock at index 17 is in row 4, so the result is 0x10. The result is 0
// when the server does not answer or no row holds the key.
uint16_t X11HotKeyBackend::numLockMask() const
{
    const Xcb::Owned<xcb_get_modifier_mapping_reply_t> reply(xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    const Xcb::Owned<xcb_keycode_t> numLock(
        xcb_key_symbols_get_keycode(m_keySymbols, NumLockKeysym));
    if (!reply || !numLock)
        return 0;
    const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = map[modifier * perModifier + i];
            for (const xcb_keycode_t *n = numLock.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    return uint16_t(1u << modifier);
            }
        }
    }
    return 0;
}

QList<uint16_t> X11HotKeyBackend::lockVariants() const
{
    // A grab matches the exact modifier state, so Caps Lock or Num Lock being on would
    // otherwise silently disable the hot key.
    const uint16_t numLock = numLockMask();
    QList<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    // With Num Lock on 0x10 the list becomes 0, 0x02, 0x10, 0x12. Without a Num Lock bit these two
    // would only repeat the first two.
    if (numLock != 0)
        variants << numLock << uint16_t(numLock | XCB_MOD_MASK_LOCK);
    return variants;
}

int X11HotKeyBackend::grab(quint32 id, int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_connection)
        return NoXConnection;
    // Inserting over an old entry would lose the keycodes needed to release it. The old grab is
    // therefore gone even if the new one fails.
    if (m_grabs.contains(id))
        ungrab(id);

    const std::optional<xcb_keysym_t> keysym = keysymForKey(key);
    if (!keysym)
        return NoKeyCode;
    // Several keys may carry the same keysym, and each of them is grabbed. The array ends with
    // XCB_NO_SYMBOL, and the pointer is null when no key matches.
    const Xcb::Owned<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_keySymbols, *keysym));
    Grab grab;
    grab.modifiers = modifierMask(modifiers);
    for (const xcb_keycode_t *c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c) {
        if (!grab.keycodes.contains(*c))
            grab.keycodes.append(*c);
    }
    if (grab.keycodes.isEmpty())
        return NoKeyCode;

    // Sent together and checked afterwards: one round trip instead of one per variant.
    QList<xcb_void_cookie_t> cookies;
    const QList<uint16_t> variants = lockVariants();
    for (xcb_keycode_t code : std::as_const(grab.keycodes)) {
        for (uint16_t variant : variants) {
            cookies.append(xcb_grab_key_checked(m_connection, 0, m_root, grab.modifiers | variant,
                                                code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    int status = 0;
    // The loop goes on after an error so that the outcome of every checked request is collected.
    // The first error code is the one returned, such as 10 (BadAccess) when another client holds
    // the combination.
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        const Xcb::Owned<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        if (error && status == 0)
            status = error->error_code;
    }
    if (status != 0) {
        // Half a hot key (some lock variants only) would work or not depending on Caps Lock.
        releaseGrab(grab);
        xcb_flush(m_connection);
        return status;
    }
    m_grabs.insert(id, grab);
    return 0;
}

// Only queues the requests, so callers must flush. Ungrabbing a combination that this client does
// not hold has no effect, which lets grab() call it after a partial failure.
void X11HotKeyBackend::releaseGrab(const Grab &grab)
{
    const QList<uint16_t> variants = lockVariants();
    for (xcb_keycode_t code : grab.keycodes) {
        for (uint16_t variant : variants)
            xcb_ungrab_key(m_connection, code, m_root, grab.modifiers | variant);
    }
}

void X11HotKeyBackend::ungrab(quint32 id)
{
    if (!m_connection)
        return;
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.cend())
        return;
    releaseGrab(*it);
    m_grabs.erase(it);
    xcb_flush(m_connection);
}

bool X11HotKeyBackend::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks events that came through SendEvent; the remaining seven bits are the event
    // type.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    const uint16_t relevant =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    // Drops the lock and pointer button bits: Control with Num Lock on 0x10 arrives as 0x14 and is
    // compared as 0x04.
    const uint16_t state = press->state & relevant;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->modifiers == state && it->keycodes.contains(press->detail)) {
            emit pressed(it.key());
            // Returning true keeps the press from Qt's own handling. Should two ids share a
            // combination, the lower one is reported, as the map is walked in key order.
            return true;
        }
    }
    return false;
}
