#include "popup/PopupController.h"

#include "Background.h"
#include "ClipboardImage.h"
#include "HistoryStore.h"
#include "LogCategories.h"
#include "popup/ClipPanel.h"
#include "popup/HoverTableView.h"
#include "popup/ScreenGeometry.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QLayout>
#include <QThreadPool>

#include <cmath>

void PopupController::updatePreview()
{
    const std::optional<ClipItem> entry = selectedItem();
    std::optional<QString> path;
    if (Settings::previewImagesOnHover() && m_panel->isVisible() && entry &&
        entry->hasVisualPreview())
        path = entry->kind == ClipKind::image ? m_store.imageURL(*entry)
                                              : entry->previewableFilePath();
    if (!path) {
        m_previewToken.reset();
        m_previewPanel->hide();
        return;
    }
    m_previewToken = entry->id;
    if (const auto cached = m_previewCache.constFind(entry->id);
        cached != m_previewCache.constEnd()) {
        const std::optional<PreviewLayout::Rect> anchor = selectedRowScreenRect();
        if (!anchor) {
            m_previewPanel->hide();
            return;
        }
        m_previewPanel->show(*cached, caption(*entry, *cached), entry->id, *anchor,
                             ScreenGeometry::toYUp(m_panel->geometry()), panelScreenArea());
        return;
    }
    // Decoding a large image takes far longer than a frame; the token drops stale results.
    const ClipItem item = *entry;
    const QString file = *path;
    runInBackground(
        QThreadPool::globalInstance(), this, [file] { return loadPreviewImage(file); },
        [this, item](const PreviewImage &image) { previewLoaded(item, image); });
}

PreviewImage PopupController::loadPreviewImage(const QString &path)
{
    PreviewImage result;
    if (ClipboardImage::isAnimated(path)) {
        QImageReader reader(path);
        result.image = reader.read();
        if (!result.image.isNull())
            result.animatedPath = path;
        return result;
    }
    if (const std::optional<QImage> thumb = ClipboardImage::makeThumbnail(path, 1200))
        result.image = *thumb;
    if (result.image.isNull()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        result.image = reader.read();
    }
    return result;
}

void PopupController::previewLoaded(const ClipItem &item, const PreviewImage &image)
{
    if (image.image.isNull()) {
        qCInfo(lcPopup) << "no preview: the image of entry" << item.id << "does not load";
        return;
    }
    if (m_previewToken != item.id)
        return;
    if (!m_panel->isVisible())
        return;
    cachePreview(image, item.id);
    const std::optional<PreviewLayout::Rect> anchor = selectedRowScreenRect();
    if (!anchor) {
        m_previewPanel->hide();
        return;
    }
    m_previewPanel->show(image, caption(item, image), item.id, *anchor,
                         ScreenGeometry::toYUp(m_panel->geometry()), panelScreenArea());
}

void PopupController::cachePreview(const PreviewImage &image, const QUuid &id)
{
    if (m_previewCache.size() > previewCacheLimit)
        m_previewCache.clear();
    m_previewCache.insert(id, image);
}

QString PopupController::caption(const ClipItem &item, const PreviewImage &image) const
{
    switch (item.kind) {
    case ClipKind::text:
        return QString();
    case ClipKind::image:
        return ClipItem::previewCaption(item.label.value_or(QStringLiteral("Image")), item.byteSize,
                                        item.sourceApp);
    case ClipKind::file:
        break;
    }
    const QString path = item.previewableFilePath().value_or(item.text);
    QString dimensions;
    if (const std::optional<ClipboardImage::PixelSize> size = ClipboardImage::pixelSizeAt(path))
        dimensions = QStringLiteral("%1×%2").arg(size->width).arg(size->height);
    else
        dimensions = QStringLiteral("%1×%2")
                         .arg(std::lround(double(image.size().width())))
                         .arg(std::lround(double(image.size().height())));
    const QFileInfo info(path);
    const QString title = info.fileName() + QStringLiteral("  ·  ") + dimensions;
    std::optional<qint64> bytes;
    if (info.exists())
        bytes = info.size();
    return ClipItem::previewCaption(title, bytes, item.sourceApp);
}

std::optional<PreviewLayout::Rect> PopupController::selectedRowScreenRect() const
{
    HoverTableView *view = table(m_activePane);
    const int row = selectedRow(m_activePane);
    if (row < 0)
        return std::nullopt;
    if (QLayout *layout = m_panel->layout())
        layout->activate();
    const QModelIndex index = view->model()->index(row, 0);
    QRect rowRect = view->visualRect(index);
    if (!rowRect.isValid()) {
        // Right after a model reset the list lays its items out lazily; this row is wanted now.
        view->doItemsLayout();
        rowRect = view->visualRect(index);
    }
    const QRect visible = rowRect.intersected(view->viewport()->rect());
    if (visible.isEmpty())
        return std::nullopt;
    const QRect global(view->viewport()->mapToGlobal(visible.topLeft()), visible.size());
    return ScreenGeometry::toYUp(global);
}
