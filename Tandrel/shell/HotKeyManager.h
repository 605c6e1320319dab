#pragma once

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class HotKeyBackend;
class SystemLog;

// System-wide hot keys by id. A press runs the id's handler in a later turn of the GUI thread's
// event loop, never inside the backend's notification.
class HotKeyManager : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    // The backend is not owned; the manager copes with it being destroyed first.
    HotKeyManager(HotKeyBackend *backend, SystemLog &log, QObject *parent = nullptr);
    ~HotKeyManager() override;

    // Replaces any earlier hot key of the same id. A refused combination, at once or later, is
    // logged and stays inactive; its handler is kept.
    void registerHotKey(quint32 id, int key, Qt::KeyboardModifiers modifiers, Handler handler);
    // Releases one hot key and forgets its handler.
    void unregisterHotKey(quint32 id);
    void unregister();

    bool isRegistered(quint32 id) const { return m_hotKeyRefs.contains(id); }

private:
    void dispatch(quint32 id);
    // A grab the backend accepted at first and refused later: logged like an immediate refusal.
    void refused(quint32 id, int status);
    void logFailure(quint32 id, int status);

    QPointer<HotKeyBackend> m_backend;
    SystemLog &m_log;
    QMap<quint32, bool> m_hotKeyRefs;
    QMap<quint32, Handler> m_handlers;
    QMetaObject::Connection m_handlerRef;
    QMetaObject::Connection m_refusedRef;
};
