/*
 * Pastes into the focused window by faking Ctrl+V, or Ctrl+Shift+V for a terminal, on Qt's X
 * connection. sendPaste() first makes sure that XTEST is present and that every keycode it needs
 * exists, then releases held modifiers and queues the whole stroke before one flush.
 */
#include "X11KeySender.h"

#include "platform/x11/Xcb.h"

#include <memory>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

constexpr xcb_keysym_t keysymControlL = 0xffe3;
constexpr xcb_keysym_t keysymShiftL = 0xffe1;
constexpr xcb_keysym_t keysymV = 0x0076;

// Takes the first key that carries the keysym; XCB_NO_SYMBOL means that the keyboard has none.
xcb_keycode_t keycodeFor(xcb_key_symbols_t *symbols, xcb_keysym_t keysym)
{
    const Xcb::Owned<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    return codes ? codes.get()[0] : XCB_NO_SYMBOL;
}

void fakeKey(xcb_connection_t *c, uint8_t type, xcb_keycode_t code)
{
    // XTEST reads the time as a delay, so XCB_CURRENT_TIME, which is 0, means at once.
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

} // namespace

bool X11KeySender::isTrusted() const
{
    xcb_connection_t *c = Xcb::qtConnection();
    if (!c)
        return false;
    // The connection owns and caches this reply, so it must not be wrapped in Owned or freed.
    const xcb_query_extension_reply_t *test = xcb_get_extension_data(c, &xcb_test_id);
    return test && test->present;
}

QString X11KeySender::unavailableReason() const
{
    if (isTrusted())
        return {};
    return QStringLiteral("The X server offers no XTEST extension, so Tandrel cannot send the "
                          "paste keystroke. The chosen entry is put on the clipboard for you to "
                          "paste.");
}

void X11KeySender::releaseHeldModifiers(xcb_connection_t *c)
{
    const Xcb::Owned<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    const Xcb::Owned<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!keymap || !mapping)
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(mapping.get());
    for (int i = 0; i < count; ++i) {
        const xcb_keycode_t code = codes[i];
        // The keymap holds one bit per keycode: code 50 is bit 2 of byte 6. Zero entries in the
        // modifier map are unused slots.
        if (code != 0 && (keymap->keys[code / 8] & (1 << (code % 8))))
            fakeKey(c, XCB_KEY_RELEASE, code);
    }
}

void X11KeySender::sendPaste(const std::optional<AppWindow> &target)
{
    xcb_connection_t *c = Xcb::qtConnection();
    if (!c || !isTrusted())
        return;
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
    if (!symbols)
        return;
    const xcb_keycode_t control = keycodeFor(symbols.get(), keysymControlL);
    const xcb_keycode_t shift = keycodeFor(symbols.get(), keysymShiftL);
    const xcb_keycode_t v = keycodeFor(symbols.get(), keysymV);
    const bool terminal = target && isTerminalWindowClass(target->windowClass, target->instance);
    // Checked before the first fake event, so a missing key cannot leave Control pressed halfway
    // through. Shift matters for terminals alone.
    if (control == XCB_NO_SYMBOL || v == XCB_NO_SYMBOL || (terminal && shift == XCB_NO_SYMBOL))
        return;

    // The hot key's Super and Shift may still be down; with them held Ctrl+V never arrives.
    releaseHeldModifiers(c);
    fakeKey(c, XCB_KEY_PRESS, control);
    if (terminal)
        fakeKey(c, XCB_KEY_PRESS, shift);
    fakeKey(c, XCB_KEY_PRESS, v);
    // Each press gets its release, in reverse order; a modifier left out here would stay down for
    // whatever the user types next.
    fakeKey(c, XCB_KEY_RELEASE, v);
    if (terminal)
        fakeKey(c, XCB_KEY_RELEASE, shift);
    fakeKey(c, XCB_KEY_RELEASE, control);
    xcb_flush(c);
}
