#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>

class HotKeyManager;
class Notifier;

// The program's two global hot keys: which keys they are (from the settings), what they do, and
// telling the user when the desktop refuses one.
class GlobalHotKeys : public QObject
{
    Q_OBJECT
public:
    enum Id : quint32 { popup = 1, capture = 2 };

    GlobalHotKeys(HotKeyManager &manager, Notifier &notifier, std::function<void()> onPopup,
                  std::function<void()> onCapture, QObject *parent = nullptr);

    // Registers both from the settings; a notification names each key that is taken.
    void registerAll();
    // Registers one again after its setting changed; false when the key is taken (or none is
    // set). The caller shows the failure, so no notification is sent.
    bool reregister(Id id);
    bool isRegistered(Id id) const;

    static QKeySequence keys(Id id);
    // Whether a combination may be a global hot key: one key with Ctrl, Alt or Meta, so it
    // never swallows ordinary typing.
    static bool isAcceptable(const QKeySequence &keys);

signals:
    // After any registration: the preferences hint and the tray tool tip name the current keys.
    void keysChanged();

private:
    bool registerKey(Id id);

    HotKeyManager &m_manager;
    Notifier &m_notifier;
    std::function<void()> m_onPopup;
    std::function<void()> m_onCapture;
};
