#pragma once

#include <QMimeData>
#include <QObject>

#include <optional>

#include "ClipItem.h"
#include "platform/Workspace.h"

class ClipboardWatcher;
class HistoryStore;
class KeySender;
class Pasteboard;

// Puts a chosen entry back on the clipboard and, when allowed, pastes it into the program that
// was in front before the popup opened.
class Paster : public QObject
{
    Q_OBJECT
public:
    Paster(ClipboardWatcher &watcher, Pasteboard &pasteboard, Workspace &workspace,
           KeySender &keySender, QObject *parent = nullptr);

    // write(), then, when "pasteDirectly" is on, sendPasteKeystroke().
    void paste(const ClipItem &item, const HistoryStore &store,
               const std::optional<AppWindow> &previousApp);
    // Puts the entry on the clipboard and nothing more.
    void write(const ClipItem &item, const HistoryStore &store);
    // Brings previousApp back to the front and sends it the paste keystroke 0.15 s later. When
    // keystrokes cannot be sent, it only asks for the right to send them (where the desktop asks
    // the user first).
    void sendPasteKeystroke(const std::optional<AppWindow> &previousApp);
    // Drops the keystrokes not sent yet: the user has moved on (the popup opened again), and one
    // would land in whatever now has the focus.
    void cancelPendingKeystrokes();

private:
    class LazyTIFFProvider;

    ClipboardWatcher &m_watcher;
    Pasteboard &m_pasteboard;
    Workspace &m_workspace;
    KeySender &m_keySender;
    // Keystrokes scheduled before the last cancelPendingKeystrokes() carry an older number.
    quint64 m_keystrokeGeneration = 0;
};
