/*
 * Reads the two key combinations from the settings at each use and hands them to the manager under
 * their ids, with the matching callback. Both ways in go through registerKey() and emit
 * keysChanged() whether or not the key was granted. No copy of the keys is kept here, so a changed
 * setting must be stored before reregister() is called.
 */
#include "shell/GlobalHotKeys.h"

#include "platform/Notifier.h"
#include "shell/HotKeyManager.h"
#include "shell/KeyNames.h"
#include "shell/Settings.h"

GlobalHotKeys::GlobalHotKeys(HotKeyManager &manager, Notifier &notifier,
                             std::function<void()> onPopup, std::function<void()> onCapture,
                             QObject *parent)
    : QObject(parent), m_manager(manager), m_notifier(notifier), m_onPopup(std::move(onPopup)),
      m_onCapture(std::move(onCapture))
{
}

QKeySequence GlobalHotKeys::keys(Id id)
{
    return id == popup ? Settings::popupHotKey() : Settings::captureHotKey();
}

bool GlobalHotKeys::isAcceptable(const QKeySequence &keys)
{
    // Shift alone is not enough: Shift+A fails, Ctrl+Shift+A passes. An empty sequence has count 0
    // and fails before keys[0] is read.
    return keys.count() == 1 &&
           keys[0].keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

void GlobalHotKeys::registerAll()
{
    for (const Id id : {popup, capture}) {
        // An empty setting means the key is switched off, so its failure to register is not
        // reported.
        if (registerKey(id) || keys(id).isEmpty())
            continue;
        const QString what = id == popup ? QStringLiteral("open the clipboard history")
                                         : QStringLiteral("capture the display");
        const QString command =
            id == popup ? QStringLiteral("tandrel toggle") : QStringLiteral("tandrel capture");
        m_notifier.notify(QStringLiteral("%1 is not available").arg(keyText(keys(id))),
                          QStringLiteral("Tandrel cannot use %1 to %2: another program holds "
                                         "it, or the desktop gives programs no global keys. "
                                         "Choose another key in Tandrel's Preferences, or bind "
                                         "a key to \u201C%3\u201D in the desktop's settings.")
                              .arg(keyText(keys(id)), what, command));
    }
    emit keysChanged();
}

bool GlobalHotKeys::reregister(Id id)
{
    const bool registered = registerKey(id);
    emit keysChanged();
    return registered;
}

bool GlobalHotKeys::isRegistered(Id id) const
{
    return m_manager.isRegistered(id);
}

bool GlobalHotKeys::registerKey(Id id)
{
    const QKeySequence sequence = keys(id);
    if (!isAcceptable(sequence)) {
        // Drops the earlier grab too, or a key just cleared in the settings would keep firing.
        m_manager.unregisterHotKey(id);
        return false;
    }
    const QKeyCombination combination = sequence[0];
    m_manager.registerHotKey(id, combination.key(), combination.keyboardModifiers(),
                             id == popup ? m_onPopup : m_onCapture);
    // registerHotKey() returns nothing, so the outcome is read back from the manager.
    return m_manager.isRegistered(id);
}
