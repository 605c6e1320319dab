#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "PreviewLayout.h"

class QBuffer;
class QLabel;
class QMovie;
class QWidget;

// An enlarged image as loaded for the preview. An animated file keeps its content so the
// preview can play it from memory; image is then its first frame, which gives the natural size.
struct PreviewImage
{
    QImage image;
    QByteArray animation;
    // What the file itself says, read with the image off the GUI thread: its pixel size (the
    // image may be a thumbnail) and its length.
    std::optional<QSize> filePixelSize;
    std::optional<qint64> fileBytes;
    QSize size() const { return image.size(); }
};

// The enlarged image beside the popup with a one-line caption. It never takes the keyboard
// focus and lets clicks through. Rectangles are in the layout arithmetic's y-up coordinates.
class ImagePreviewPanel
{
public:
    static constexpr double padding = 10;
    static constexpr double captionGap = 7;
    // For a 13-point desktop font; the caption grows with larger text.
    static constexpr double captionHeight = 14;
    static constexpr double gapFromPopup = 8;
    static constexpr int openDelayMs = 160;

    ImagePreviewPanel();
    ~ImagePreviewPanel();
    ImagePreviewPanel(const ImagePreviewPanel &) = delete;
    ImagePreviewPanel &operator=(const ImagePreviewPanel &) = delete;

    // At once when already visible, else after the opening delay. screen: the visible area of
    // the popup's screen; none falls back to the primary screen's, then to popup itself.
    void show(const PreviewImage &image, const QString &caption, const QUuid &key,
              const PreviewLayout::Rect &anchor, const PreviewLayout::Rect &popup,
              const std::optional<PreviewLayout::Rect> &screen);
    void reposition(const PreviewLayout::Rect &anchor, const PreviewLayout::Rect &popup,
                    const std::optional<PreviewLayout::Rect> &screen);
    void hide();

    bool isVisible() const;
    bool isScheduled() const { return m_pending.isActive(); }
    std::optional<QUuid> shownKey() const { return m_shownKey; }
    QWidget *window() const { return m_panel.get(); }
    QSize imageSize() const;
    // In the panel's coordinates.
    QRect imageGeometry() const;
    QString caption() const { return m_caption; }
    QLabel *captionLabel() const { return m_captionLabel; }

private:
    void apply(const PreviewImage &image, const QString &caption, const QUuid &key,
               const PreviewLayout::Rect &anchor, const PreviewLayout::Rect &popup,
               const std::optional<PreviewLayout::Rect> &screen);
    static PreviewLayout::Rect screenArea(const PreviewLayout::Rect &popup,
                                          const std::optional<PreviewLayout::Rect> &screen);
    void applyColours();
    void placeAt(const PreviewLayout::Point &origin, const QSize &size);

    std::unique_ptr<QWidget> m_panel;
    QLabel *m_imageView = nullptr;
    QLabel *m_captionLabel = nullptr;
    QMovie *m_movie = nullptr;
    QBuffer *m_movieData = nullptr;
    QTimer m_pending;
    std::function<void()> m_pendingApply;
    std::optional<QUuid> m_shownKey;
    QString m_caption;
    double m_captionHeight = captionHeight;
};
