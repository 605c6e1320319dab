#pragma once

#include <QObject>

// System-wide key grabs. Handlers run on the GUI thread through the pressed() signal.
class HotKeyBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // key: a Qt::Key; modifiers: Qt::KeyboardModifiers (Meta = Super). Returns 0 on success (or
    // while the answer is pending), else the platform's error code (X11: BadAccess when another
    // client holds the combination).
    virtual int grab(quint32 id, int key, Qt::KeyboardModifiers modifiers) = 0;
    virtual void ungrab(quint32 id) = 0;

signals:
    void pressed(quint32 id);
    // A grab that returned 0 was refused later, with the platform's error code.
    void refused(quint32 id, int status);
};
