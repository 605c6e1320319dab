#pragma once

#include "platform/HotKeyBackend.h"

#include <QList>
#include <QMap>
#include <QString>

// Key grabs held in memory. Combinations can be marked as held elsewhere so grabbing them fails
// with an X error code, and press() plays the role of the user pressing a combination.
class FakeHotKeyBackend : public HotKeyBackend
{
    Q_OBJECT
public:
    struct Combination
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const Combination &other) const = default;
    };

    using HotKeyBackend::HotKeyBackend;

    int grab(quint32 id, int key, Qt::KeyboardModifiers modifiers) override;
    void ungrab(quint32 id) override;

    // Grabs of this combination fail with status until released.
    void holdElsewhere(int key, Qt::KeyboardModifiers modifiers, int status);
    // Emits pressed() for the grab of this combination, if any; answers whether there was one.
    bool press(int key, Qt::KeyboardModifiers modifiers);

    // A grab accepted earlier is withdrawn, as an asynchronous backend does.
    void refuseLater(quint32 id, int status)
    {
        m_grabs.remove(id);
        emit refused(id, status);
    }

    QMap<quint32, Combination> grabs() const { return m_grabs; }
    // "grab <id>" and "ungrab <id>" in call order.
    QStringList calls() const { return m_calls; }

private:
    QMap<quint32, Combination> m_grabs;
    QList<std::pair<Combination, int>> m_heldElsewhere;
    QStringList m_calls;
};
