#pragma once

#include "platform/KeySender.h"

#include <QByteArray>

#include <memory>

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
class WaylandConnection;

// The paste keystroke through a virtual keyboard of the compositor (zwp_virtual_keyboard_v1).
// The keyboard carries a US keymap of our own, so the key codes mean Ctrl, Shift and V whatever
// layout the user's real keyboard has.
class WaylandKeySender : public KeySender
{
public:
    explicit WaylandKeySender(std::shared_ptr<WaylandConnection> connection);
    ~WaylandKeySender() override;

    // True when the compositor offers virtual keyboards on a seat.
    bool isTrusted() const override;
    void sendPaste(const std::optional<AppWindow> &target) override;
    QString unavailableReason() const override;

    struct Keymap
    {
        QByteArray text;     // XKB text format with its terminating NUL, as the compositor wants it
        quint32 control = 0; // modifier masks in this keymap
        quint32 shift = 0;
    };
    // The keymap handed to the compositor; empty text when libxkbcommon could not compile one.
    static Keymap keymap();

private:
    bool ensureKeyboard();

    std::shared_ptr<WaylandConnection> m_connection;
    zwp_virtual_keyboard_manager_v1 *m_manager = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    Keymap m_keymap;
};
