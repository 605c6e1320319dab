/*
 * Shows a picture of the selected entry beside the popup. updatePreview() decides whether there is
 * something to show, then serves it from m_previewCache or starts loadPreviewImage() on a worker,
 * whose result comes back through previewLoaded(). m_previewToken names the entry wanted now and
 * m_previewsLoading the entries being read, so a late result for another row is dropped and no
 * file is read twice at once. The preview is placed by the visible part of the selected row, so it
 * is hidden when that row is out of view.
 */
#include "popup/PopupController.h"

#include "Background.h"
#include "ClipboardImage.h"
#include "FileLoads.h"
#include "HistoryStore.h"
#include "LogCategories.h"
#include "RegularFile.h"
#include "popup/ClipPanel.h"
#include "popup/HoverTableView.h"
#include "popup/ScreenGeometry.h"
#include "shell/Settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QLayout>

void PopupController::updatePreview()
{
    const std::optional<ClipItem> entry = selectedItem();
    std::optional<QString> path;
    if (Settings::previewImagesOnHover() && m_panel->isVisible() && entry &&
        entry->hasVisualPreview())
        path = entry->kind == ClipKind::image ? m_store.imageURL(*entry)
                                              : entry->previewableFilePath();
    if (!path) {
        // Without a token, a load still under way finds no match in previewLoaded() and cannot
        // bring the panel back.
        m_previewToken.reset();
        m_previewPanel->hide();
        return;
    }
    // Set before the running loads are checked, so a load started earlier for this entry is
    // accepted even if the selection left and came back meanwhile.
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
    // A load under way answers this selection too: a file on a stalled mount must not take
    // another thread each time the pointer passes over its row.
    if (m_previewsLoading.contains(entry->id))
        return;
    m_previewsLoading.insert(entry->id);
    // Decoding a large image takes far longer than a frame; the token drops stale results.
    runInBackground(
        FileLoads::pool(), this, [file = *path] { return loadPreviewImage(file); },
        [this, item = *entry](const PreviewImage &image) {
            // Taken out whatever the load gave; an id left behind would block every later load of
            // that entry.
            m_previewsLoading.remove(item.id);
            previewLoaded(item, image);
        });
}

// Runs on a worker, so it is static and touches no member. A failure shows as a null image, while
// the pixel size or byte count may still be filled in.
PreviewImage PopupController::loadPreviewImage(const QString &path)
{
    PreviewImage result;
    // The file's own dimensions are kept apart from the image, which may be a reduced one.
    if (const std::optional<ClipboardImage::PixelSize> size = ClipboardImage::pixelSizeAt(path))
        result.filePixelSize = QSize(int(size->width), int(size->height));
    if (ClipboardImage::isAnimated(path)) {
        const auto file = RegularFile::open(path);
        if (!file)
            return result;
        result.fileBytes = file->size();
        result.animation = file->readAll();
        // The first frame is decoded from the bytes already in memory. If that fails the bytes are
        // dropped, so an animation comes only together with an image.
        QBuffer buffer(&result.animation);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        result.image = reader.read();
        if (result.image.isNull())
            result.animation.clear();
        return result;
    }
    if (const std::optional<QImage> thumb = ClipboardImage::makeThumbnail(path, 1200))
        result.image = *thumb;
    const auto file = RegularFile::open(path);
    if (!file)
        return result;
    result.fileBytes = file->size();
    // The full decode is only the fallback for a file that gave no thumbnail. QImageReader ignores
    // the orientation stored in a file unless told to apply it.
    if (result.image.isNull()) {
        QImageReader reader(file.get());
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
    // The selection has moved on; the result is dropped without being cached, and selecting the
    // entry again loads it anew.
    if (m_previewToken != item.id)
        return;
    if (!m_panel->isVisible())
        return;
    // Cached before the row's place is known, so an entry scrolled out of view need not be read
    // again when it returns.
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
    // Only names here: the file itself was read with the image, off the GUI thread.
    const QString path = item.previewableFilePath().value_or(item.text);
    // A large photo may be shown reduced, yet the caption gives the file's dimensions, for example
    // 4000×3000; the image's own size stands in when those could not be read.
    const QSize size = image.filePixelSize.value_or(image.size());
    // arg() applies to the literal alone, before the name is joined on, so a file name containing
    // %1 stays as it is.
    const QString title = QFileInfo(path).fileName() +
                          QStringLiteral("  ·  %1×%2").arg(size.width()).arg(size.height());
    return ClipItem::previewCaption(title, image.fileBytes, item.sourceApp);
}

std::optional<PreviewLayout::Rect> PopupController::selectedRowScreenRect() const
{
    HoverTableView *view = table(m_activePane);
    const int row = selectedRow(m_activePane);
    if (row < 0)
        return std::nullopt;
    // Pending layout changes are applied first, or the row would be measured against the old pane
    // heights.
    if (QLayout *layout = m_panel->layout())
        layout->activate();
    const QModelIndex index = view->model()->index(row, 0);
    QRect rowRect = view->visualRect(index);
    if (!rowRect.isValid()) {
        // Right after a model reset the list lays its items out lazily; this row is wanted now.
        view->doItemsLayout();
        rowRect = view->visualRect(index);
    }
    // A row 28 high that starts 10 above the viewport gives a rectangle 18 high at the viewport's
    // top; one wholly outside gives none.
    const QRect visible = rowRect.intersected(view->viewport()->rect());
    if (visible.isEmpty())
        return std::nullopt;
    const QRect global(view->viewport()->mapToGlobal(visible.topLeft()), visible.size());
    return ScreenGeometry::toYUp(global);
}
