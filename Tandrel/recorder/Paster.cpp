#include "recorder/Paster.h"

#include "LogCategories.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "HistoryStore.h"
#include "platform/ClipboardTypes.h"
#include "platform/KeySender.h"
#include "platform/Pasteboard.h"
#include "recorder/ClipboardWatcher.h"
#include "shell/Settings.h"

namespace {

// Every image the history holds converts, however large: the reader may allocate what this one
// image needs, past Qt's default limit.
QByteArray tiffFromPNG(const QByteArray &pngData)
{
    QBuffer input;
    input.setData(pngData);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input, "PNG");
    const QSize size = reader.size();
    if (size.isValid())
        reader.setAllocationLimit(
            int(qint64(size.width()) * size.height() * 8 / (qint64(1024) * 1024) + 1));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
        return {};
    return tiff;
}

} // namespace

// Offers an image as PNG at once and TIFF as well. The TIFF is converted on a worker thread from
// the moment of the paste, since a program asking for it is served on the GUI thread.
class Paster::LazyTIFFProvider : public QMimeData
{
public:
    explicit LazyTIFFProvider(const QByteArray &pngData)
        : m_pngData(pngData), m_tiff(QtConcurrent::run(tiffFromPNG, pngData))
    {
    }

    QStringList formats() const override { return {ClipboardTypes::png, ClipboardTypes::tiff}; }

    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType == ClipboardTypes::png)
            return m_pngData;
        if (mimeType != ClipboardTypes::tiff)
            return QMimeData::retrieveData(mimeType, type);
        const QByteArray tiff = m_tiff.result();
        if (tiff.isEmpty())
            return {};
        return tiff;
    }

private:
    const QByteArray m_pngData;
    QFuture<QByteArray> m_tiff;
};

Paster::Paster(ClipboardWatcher &watcher, Pasteboard &pasteboard, Workspace &workspace,
               KeySender &keySender, QObject *parent)
    : QObject(parent), m_watcher(watcher), m_pasteboard(pasteboard), m_workspace(workspace),
      m_keySender(keySender)
{
}

void Paster::paste(const ClipItem &item, const HistoryStore &store,
                   const std::optional<AppWindow> &previousApp)
{
    write(item, store);
    if (Settings::pasteDirectly())
        sendPasteKeystroke(previousApp);
}

void Paster::write(const ClipItem &item, const HistoryStore &store)
{
    m_watcher.setIgnoreNextChange(true);

    // One owner change per paste: the X11 selection has no separate "clear" that a later write
    // joins, so clearing first would be a second change, and the watcher would record our own
    // write. Writing replaces everything that was there.
    switch (item.kind) {
    case ClipKind::text: {
        auto *data = new QMimeData;
        data->setText(item.text);
        m_pasteboard.write(data);
        break;
    }
    case ClipKind::image:
        if (const std::optional<QByteArray> png = store.imageData(item)) {
            m_pasteboard.write(new LazyTIFFProvider(*png));
        } else {
            qCWarning(lcRecorder) << "the image of the chosen entry cannot be read:"
                                  << store.imageURL(item).value_or(QString());
            m_pasteboard.clear();
        }
        break;
    case ClipKind::file: {
        QList<QUrl> urls;
        QByteArray copiedFiles("copy");
        for (const QString &path : item.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            urls.append(QUrl::fromLocalFile(path));
            copiedFiles += '\n' + urls.constLast().toEncoded();
        }
        if (urls.isEmpty()) {
            m_pasteboard.clear();
            break;
        }
        auto *data = new QMimeData;
        data->setUrls(urls);
        // File managers paste files from this target; text/uri-list alone pastes their names.
        data->setData(ClipboardTypes::gnomeCopiedFiles, copiedFiles);
        m_pasteboard.write(data);
        break;
    }
    }
}

void Paster::sendPasteKeystroke(const std::optional<AppWindow> &previousApp)
{
    if (!m_keySender.isTrusted()) {
        // A desktop that asks the user first asks now; this paste stays on the clipboard.
        m_keySender.requestAccess();
        return;
    }
    if (previousApp && !m_workspace.isActive(*previousApp))
        m_workspace.activate(*previousApp);

    // The keystroke goes to whichever window is in front by then; it needs nothing of the paste.
    QTimer::singleShot(150, this, [this, generation = m_keystrokeGeneration] {
        if (generation == m_keystrokeGeneration)
            m_keySender.sendPaste(m_workspace.frontmostApplication());
    });
}

void Paster::cancelPendingKeystrokes()
{
    ++m_keystrokeGeneration;
}
