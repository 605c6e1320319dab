/*
 * Keeps grabs in a map by id and checks each new one against the combinations marked as held
 * elsewhere. A refused grab is still logged in m_calls but leaves m_grabs untouched, so an earlier
 * grab under that id stays.
 */
#include "fake/FakeHotKeyBackend.h"

int FakeHotKeyBackend::grab(quint32 id, int key, Qt::KeyboardModifiers modifiers)
{
    m_calls.append(QStringLiteral("grab %1").arg(id));
    const Combination combination{key, modifiers};
    for (const auto &[held, status] : std::as_const(m_heldElsewhere)) {
        if (held == combination)
            return status;
    }
    m_grabs.insert(id, combination);
    return 0;
}

void FakeHotKeyBackend::ungrab(quint32 id)
{
    m_calls.append(QStringLiteral("ungrab %1").arg(id));
    m_grabs.remove(id);
}

void FakeHotKeyBackend::holdElsewhere(int key, Qt::KeyboardModifiers modifiers, int status)
{
    m_heldElsewhere.append({Combination{key, modifiers}, status});
}

bool FakeHotKeyBackend::press(int key, Qt::KeyboardModifiers modifiers)
{
    const Combination combination{key, modifiers};
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it.value() == combination) {
            // Returning right after the signal avoids advancing an iterator that a slot may have
            // invalidated.
            emit pressed(it.key());
            return true;
        }
    }
    return false;
}
