/*
 * Keeps two maps by id: the grabs the backend currently holds, and the handlers to run. A press
 * travels from the backend's signal through the event loop to dispatch(), which looks the handler
 * up only then. The signals are connected at the first registration and disconnected by
 * unregister().
 */
#include "shell/HotKeyManager.h"

#include "platform/HotKeyBackend.h"
#include "platform/SystemLog.h"

HotKeyManager::HotKeyManager(HotKeyBackend *backend, SystemLog &log, QObject *parent)
    : QObject(parent), m_backend(backend), m_log(log)
{
}

HotKeyManager::~HotKeyManager()
{
    unregister();
}

void HotKeyManager::registerHotKey(quint32 id, int key, Qt::KeyboardModifiers modifiers,
                                   Handler handler)
{
    // The pointer is also null once the backend is destroyed; nothing is stored then, and the id
    // does not count as newly registered.
    if (!m_backend)
        return;
    if (!m_handlerRef) {
        // Queued even though the backend notifies on the GUI thread: a handler that opens
        // windows or re-registers keys must not run inside the native event dispatch.
        m_handlerRef = connect(m_backend, &HotKeyBackend::pressed, this, &HotKeyManager::dispatch,
                               Qt::QueuedConnection);
        m_refusedRef = connect(m_backend, &HotKeyBackend::refused, this, &HotKeyManager::refused);
    }
    // The old grab goes first, so if the new one is refused the id ends up with none.
    if (m_hotKeyRefs.remove(id) > 0)
        m_backend->ungrab(id);
    m_handlers[id] = std::move(handler);

    const int status = m_backend->grab(id, key, modifiers);
    if (status == 0) {
        m_hotKeyRefs.insert(id, true);
        return;
    }
    logFailure(id, status);
}

void HotKeyManager::refused(quint32 id, int status)
{
    // Only an id still counted as grabbed is logged, so a repeated refusal stays silent.
    if (m_hotKeyRefs.remove(id) > 0)
        logFailure(id, status);
}

void HotKeyManager::logFailure(quint32 id, int status)
{
    m_log.log(QStringLiteral("Tandrel: RegisterEventHotKey failed for id %1 (status %2)")
                  .arg(id)
                  .arg(status));
}

void HotKeyManager::unregisterHotKey(quint32 id)
{
    if (m_hotKeyRefs.remove(id) > 0 && m_backend)
        m_backend->ungrab(id);
    m_handlers.remove(id);
}

void HotKeyManager::unregister()
{
    if (m_backend) {
        for (auto it = m_hotKeyRefs.cbegin(); it != m_hotKeyRefs.cend(); ++it)
            m_backend->ungrab(it.key());
    }
    m_hotKeyRefs.clear();
    m_handlers.clear();
    if (m_handlerRef) {
        disconnect(m_handlerRef);
        disconnect(m_refusedRef);
        // registerHotKey() tests this handle, so clearing it lets a later registration connect
        // again.
        m_handlerRef = {};
        m_refusedRef = {};
    }
}

void HotKeyManager::dispatch(quint32 id)
{
    const auto it = m_handlers.constFind(id);
    // A press still queued when its key was unregistered ends here, as its handler is gone.
    if (it == m_handlers.cend() || !*it)
        return;
    // A copy, so a handler that re-registers its own id cannot destroy itself mid-call.
    const Handler handler = *it;
    handler();
}
