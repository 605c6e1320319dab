/*
 * Asks the desktop theme for two icon names in turn and paints a 32 by 32 pixmap only when it has
 * neither.
 */
#include "shell/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A clipboard drawn in code for desktops whose icon theme has neither fallback name.
QIcon drawnClipboardIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    painter.setBrush(QColor(0xf0, 0xf0, 0xf0));
    painter.drawRoundedRect(QRectF(6, 5, 20, 25), 3, 3);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    painter.drawRoundedRect(QRectF(11, 2, 10, 6), 2, 2);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    for (int y : {14, 19, 24})
        painter.drawLine(QPointF(10, y), QPointF(22, y));
    // Ends painting explicitly, because the painter would otherwise still be active on the pixmap
    // when the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon appIcon()
{
    for (const char *name : {"edit-paste", "mail-attachment"}) {
        // A name the theme lacks gives a null icon, which moves the loop on.
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return drawnClipboardIcon();
}
