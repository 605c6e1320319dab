#pragma once

#include <QDBusMessage>
#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QString>

// A screenshot of the whole desktop through org.freedesktop.portal.Screenshot, without asking
// the user where the portal allows that. Waits in a local event loop: this tool does nothing else.
class PortalScreenshot : public QObject
{
    Q_OBJECT
public:
    // Null image on failure, with the reason in error.
    QImage take(QString *error);

private slots:
    void answered(const QDBusMessage &message);

private:
    QEventLoop m_loop;
    QString m_requestPath;
    uint m_response = 2;
    QString m_uri;
};
