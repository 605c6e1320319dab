#pragma once

#include "platform/HotKeyBackend.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QMap>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <optional>

// Passive key grabs on the root window of Qt's own X connection; the key presses they produce
// reach Qt's event dispatch on the GUI thread, where this filter turns them into pressed().
class X11HotKeyBackend : public HotKeyBackend, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Answered by grab() when the application has no X connection (another platform plugin).
    static constexpr int NoXConnection = -1;
    // Answered by grab() when no key of the keyboard produces the Qt key (X's BadValue).
    static constexpr int NoKeyCode = 2;

    explicit X11HotKeyBackend(QObject *parent = nullptr);
    ~X11HotKeyBackend() override;

    int grab(quint32 id, int key, Qt::KeyboardModifiers modifiers) override;
    void ungrab(quint32 id) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    static std::optional<xcb_keysym_t> keysymForKey(int key);
    static uint16_t modifierMask(Qt::KeyboardModifiers modifiers);

private:
    struct Grab
    {
        QList<xcb_keycode_t> keycodes;
        uint16_t modifiers = 0;
    };

    QList<uint16_t> lockVariants() const;
    uint16_t numLockMask() const;
    void releaseGrab(const Grab &grab);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_keySymbols = nullptr;
    QMap<quint32, Grab> m_grabs;
};
