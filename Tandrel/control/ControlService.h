#pragma once

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "ClipItem.h"

class HistoryStore;
class Paster;
class PopupController;

using EntryList = QList<QVariantMap>;

// The running instance's object on the session bus (com.morvik.tandrel.xml describes it). Each
// method is also an ordinary call, so the shell and the tests reach the same code.
class ControlService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.morvik.tandrel")
public:
    ControlService(HistoryStore &store, PopupController &popup, Paster &paster,
                   std::function<void()> onCaptureDisplay, QObject *parent = nullptr);

    // Exports the object and takes the well-known name; a reason when the bus refuses either.
    std::optional<QString> registerOnSessionBus();

    // One entry as the bus describes it: id, kind, preview, pinned, letter, position (1-based,
    // in history order), createdAt, lastUsedAt, and pinnedAt and sourceApp when known.
    static QVariantMap describe(const ClipItem &item, int position);

public slots:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Show();
    Q_SCRIPTABLE void Capture();
    Q_SCRIPTABLE EntryList List();
    Q_SCRIPTABLE EntryList Search(const QString &query);
    Q_SCRIPTABLE void Copy(const QString &id, bool paste);
    Q_SCRIPTABLE void Pin(const QString &id);
    Q_SCRIPTABLE void Unpin(const QString &id);
    Q_SCRIPTABLE void Delete(const QString &id);
    Q_SCRIPTABLE void ClearUnpinned();
    Q_SCRIPTABLE void Quit();

signals:
    Q_SCRIPTABLE void HistoryChanged();

private:
    // The entry with that id, or none after answering the caller with NoSuchEntry.
    std::optional<ClipItem> entry(const QString &id);
    void setPinned(const QString &id, bool pinned);

    HistoryStore &m_store;
    PopupController &m_popup;
    Paster &m_paster;
    std::function<void()> m_onCaptureDisplay;
};
