/*
 * Shows an enlarged still or animated image with a caption beside the popup. show() lays the
 * content out at once or stores it in a closure that a single-shot timer runs later; both ways end
 * in apply(), which fits the image, sizes the panel around it and places it. reposition() moves a
 * visible panel without touching its content, and hide() drops the waiting preview as well as the
 * shown one. Positions are computed in y-up coordinates and become Qt's y-down ones in placeAt().
 */
#include "popup/ImagePreviewPanel.h"

#include "popup/ScreenGeometry.h"
#include "popup/TextStyle.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

QFont captionFont(const QFont &base)
{
    return TextStyle::scaled(base, 11);
}

} // namespace

ImagePreviewPanel::ImagePreviewPanel()
{
    // A tool-tip window is override-redirect on X11: the window manager never gives it the
    // focus, which would close the popup.
    auto *frame =
        new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                Qt::WindowDoesNotAcceptFocus);
    // The frame has no parent, so m_panel owns it; the labels are its children and are deleted
    // with it.
    m_panel.reset(frame);
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    frame->setAutoFillBackground(true);
    frame->resize(200, 200);
    frame->setAccessibleName(QStringLiteral("Image preview"));

    m_imageView = new QLabel(frame);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setGeometry(int(padding), int(padding), 100, 100);

    m_captionLabel = new QLabel(frame);
    m_captionLabel->setFont(captionFont(frame->font()));
    // 14 at a scale of 1; a scale of 1.5 gives 21.
    m_captionHeight = std::round(captionHeight * TextStyle::layoutScale(frame->font()));
    m_captionLabel->setAlignment(Qt::AlignCenter);
    m_pending.setSingleShot(true);
    m_pending.setInterval(openDelayMs);
    QObject::connect(&m_pending, &QTimer::timeout, frame, [this] {
        // The closure is taken out and the member set to null before the call, because a
        // moved-from std::function has no specified state. The image it captured is released when
        // this local goes.
        std::function<void()> apply = std::move(m_pendingApply);
        m_pendingApply = nullptr;
        if (apply)
            apply();
    });
}

// Defined here because unique_ptr needs the complete QWidget to delete it, and the header only
// declares that class.
ImagePreviewPanel::~ImagePreviewPanel() = default;

bool ImagePreviewPanel::isVisible() const
{
    return m_panel->isVisible();
}

QSize ImagePreviewPanel::imageSize() const
{
    return m_imageView->size();
}

QRect ImagePreviewPanel::imageGeometry() const
{
    return m_imageView->geometry();
}

void ImagePreviewPanel::show(const PreviewImage &image, const QString &caption, const QUuid &key,
                             const PreviewLayout::Rect &anchor, const PreviewLayout::Rect &popup,
                             const std::optional<PreviewLayout::Rect> &screen)
{
    // A newer request replaces the waiting one and restarts the delay, so passing quickly over
    // several rows opens only the last one's preview.
    m_pending.stop();
    m_pendingApply = nullptr;
    if (isVisible()) {
        apply(image, caption, key, anchor, popup, screen);
        return;
    }
    // Captured by value: the parameters are references that may no longer be valid when the timer
    // fires.
    m_pendingApply = [this, image, caption, key, anchor, popup, screen] {
        apply(image, caption, key, anchor, popup, screen);
    };
    m_pending.start();
}

PreviewLayout::Rect ImagePreviewPanel::screenArea(const PreviewLayout::Rect &popup,
                                                  const std::optional<PreviewLayout::Rect> &screen)
{
    if (screen)
        return *screen;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return ScreenGeometry::toYUp(primary->availableGeometry());
    return popup;
}

void ImagePreviewPanel::apply(const PreviewImage &image, const QString &caption, const QUuid &key,
                              const PreviewLayout::Rect &anchor, const PreviewLayout::Rect &popup,
                              const std::optional<PreviewLayout::Rect> &screen)
{
    // Set here and not in show(), so a preview that is only scheduled does not count as shown; the
    // hide() below clears it again when there is nothing to draw.
    m_shownKey = key;
    const PreviewLayout::Rect area = screenArea(popup, screen);
    const double available = PreviewLayout::availableWidth(popup, area, gapFromPopup, 8);
    // With 400 available the image may be 380 wide; 120 is raised to 160 and 900 held to 525. The
    // height works alike: an area 600 high allows 460, one 1080 high is held to 575.
    const double largestWidth = std::min(std::max(available - 20, 160.0), 525.0);
    const double largestHeight = std::min(std::max(area.height - 140, 160.0), 575.0);
    const PreviewLayout::Size fitted =
        PreviewLayout::fittedSize({double(image.size().width()), double(image.size().height())},
                                  {largestWidth, largestHeight}, 175);
    if (fitted.width <= 0 || fitted.height <= 0) {
        hide();
        return;
    }
    const QSize imageSize(int(fitted.width), int(fitted.height));

    // The movie goes before the buffer it reads from. A still image leaves both null, which delete
    // accepts on the next call.
    delete m_movie;
    m_movie = nullptr;
    delete m_movieData;
    m_movieData = nullptr;
    if (!image.animation.isEmpty()) {
        m_movieData = new QBuffer(m_imageView);
        m_movieData->setData(image.animation);
        m_movieData->open(QIODevice::ReadOnly);
        // The empty format lets Qt detect it from the content. Frames are decoded while playing,
        // so the buffer has to live as long as the movie.
        m_movie = new QMovie(m_movieData, QByteArray(), m_imageView);
        m_movie->setScaledSize(imageSize);
        m_imageView->setMovie(m_movie);
        m_movie->start();
    } else {
        // fittedSize() has settled the proportions, so the image is scaled to exactly the size the
        // label gets below.
        m_imageView->setPixmap(QPixmap::fromImage(
            image.image.scaled(imageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }

    applyColours();
    m_caption = caption;
    const QFontMetrics metrics(m_captionLabel->font());
    const double captionWidth = std::ceil(metrics.horizontalAdvance(caption));
    // An image 300 wide with a caption of 420 gives a panel of 420 + 20 = 440 and puts the image
    // at x = 70. A caption of 700 is held to largestWidth and elided in the middle further down.
    const double width = std::max(fitted.width, std::min(largestWidth, captionWidth)) + 2 * padding;
    // A caption wider than the image widens the panel; the image stays centred above it.
    m_imageView->setGeometry(int(std::lround((width - imageSize.width()) / 2)), int(padding),
                             imageSize.width(), imageSize.height());
    // At a text scale of 1, an image 200 high gives 200 + 7 + 14 + 20 = 241.
    const double height = fitted.height + captionGap + m_captionHeight + 2 * padding;
    const int labelWidth = int(width - 2 * padding);
    m_captionLabel->setGeometry(int(padding), int(padding + fitted.height + captionGap), labelWidth,
                                int(m_captionHeight));
    m_captionLabel->setText(metrics.elidedText(caption, Qt::ElideMiddle, labelWidth));
    m_captionLabel->setToolTip(caption);

    const PreviewLayout::Point origin = PreviewLayout::origin(
        {width, height}, anchor, popup, screenArea(popup, screen), gapFromPopup, 8);
    // Placed before it is shown, so a newly opened panel does not appear elsewhere first.
    placeAt(origin, QSize(int(width), int(height)));
    m_panel->show();
    m_panel->raise();
}

// The border and the caption are the text colour made fainter, so they follow the palette.
void ImagePreviewPanel::applyColours()
{
    // QFrame draws its plain box and QLabel its text in WindowText. The caption needs a palette of
    // its own, or it would inherit the border's fainter colour.
    const QPalette base = QApplication::palette();
    QPalette frame = base;
    QColor border = base.color(QPalette::Text);
    border.setAlphaF(0.2f);
    frame.setColor(QPalette::WindowText, border);
    m_panel->setPalette(frame);
    QPalette caption = base;
    QColor secondary = base.color(QPalette::Text);
    secondary.setAlphaF(0.6f);
    caption.setColor(QPalette::WindowText, secondary);
    m_captionLabel->setPalette(caption);
}

void ImagePreviewPanel::reposition(const PreviewLayout::Rect &anchor,
                                   const PreviewLayout::Rect &popup,
                                   const std::optional<PreviewLayout::Rect> &screen)
{
    // A preview still waiting for its delay is left alone; it keeps the rectangles captured in
    // show().
    if (!isVisible())
        return;
    const QSize size = m_panel->size();
    const PreviewLayout::Point origin =
        PreviewLayout::origin({double(size.width()), double(size.height())}, anchor, popup,
                              screenArea(popup, screen), gapFromPopup, 8);
    placeAt(origin, size);
}

void ImagePreviewPanel::placeAt(const PreviewLayout::Point &origin, const QSize &size)
{
    // The y-up origin is the panel's lower edge, so its height is needed to find the top edge Qt
    // expects.
    const QPointF topLeft = ScreenGeometry::topLeftFromYUp(origin, size.height());
    m_panel->setGeometry(
        QRect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))), size));
}

void ImagePreviewPanel::hide()
{
    // Done before the visibility test, so that hiding also cancels a preview that has not opened
    // yet.
    m_pending.stop();
    m_pendingApply = nullptr;
    m_shownKey.reset();
    if (isVisible()) {
        m_panel->hide();
        // Clearing the label lets go of the movie before it is deleted.
        m_imageView->clear();
        delete m_movie;
        m_movie = nullptr;
        delete m_movieData;
        m_movieData = nullptr;
    }
}
