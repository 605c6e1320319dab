#pragma once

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

private:
    QEventLoop m_loop;
};
