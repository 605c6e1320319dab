/*
 * Gives popup tests a whole application to drive and a way into the popup controller's inner
 * state. PopupControllerTestAccess passes static calls straight on to the controller, so tests see
 * and change the state the popup itself works with. PopupFixture redirects the settings into a
 * temporary directory, builds the application on fake services and borrows pointers to its parts.
 * Its add helpers share one counter for timestamps, and showActive moves the focus away before it
 * opens the popup. SetUp depends on its order: settings path, then defaults, then application.
 */
#pragma once

#include "AppTestSupport.h"
#include "HistoryStore.h"
#include "fake/FakePlatform.h"
#include "popup/ClipPanel.h"
#include "popup/HoverTableView.h"
#include "popup/PopupController.h"
#include "recorder/ClipboardWatcher.h"
#include "recorder/Paster.h"
#include "shell/AppComposition.h"
#include "shell/PreferencesWindowController.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Holds no state of its own: a change made through it lands in the controller that is passed in.
class PopupControllerTestAccess
{
public:
    static const QList<Row> &rows(PopupController &c, Pane pane) { return c.rows(pane); }
    static Pane activePane(PopupController &c) { return c.m_activePane; }
    static int selectedRow(PopupController &c, Pane pane) { return c.selectedRow(pane); }
    static std::optional<ClipItem> selectedItem(PopupController &c) { return c.selectedItem(); }
    static QLineEdit *searchField(PopupController &c) { return c.m_searchField; }
    static QLabel *titleLabel(PopupController &c) { return c.m_titleLabel; }
    static QLabel *pinCaption(PopupController &c) { return c.m_pinCaption; }
    // The controller keeps ownership; do not delete the pointer or keep it beyond the controller's
    // life.
    static ClipPanel *panel(PopupController &c) { return c.m_panel.get(); }
    static HoverTableView *table(PopupController &c, Pane pane) { return c.table(pane); }
    // Dereferences the controller's pointer unchecked, so the preview panel must exist by now.
    static ImagePreviewPanel &preview(PopupController &c) { return *c.m_previewPanel; }
    static std::optional<QUuid> previewToken(PopupController &c) { return c.m_previewToken; }
    static qsizetype previewCacheSize(PopupController &c) { return c.m_previewCache.size(); }
    // A copy taken at the time of the call; to wait for a load to finish, call it again rather
    // than watch one result.
    static QSet<QUuid> previewsLoading(PopupController &c) { return c.m_previewsLoading; }
    static qsizetype thumbCacheSize(PopupController &c) { return c.m_thumbCache.size(); }
    static void cachePreview(PopupController &c, const PreviewImage &image, const QUuid &id)
    {
        c.cachePreview(image, id);
    }
    static void cacheThumb(PopupController &c, const QImage &image, const QUuid &id)
    {
        c.cacheThumb(image, id);
    }
    static std::optional<QImage> thumbnail(PopupController &c, const ClipItem &item)
    {
        return c.thumbnail(item);
    }
    static void previewLoaded(PopupController &c, const ClipItem &item, const PreviewImage &image)
    {
        c.previewLoaded(item, image);
    }
    static PreviewImage loadPreviewImage(const QString &path)
    {
        return PopupController::loadPreviewImage(path);
    }
    static QString caption(PopupController &c, const ClipItem &item, const PreviewImage &image)
    {
        return c.caption(item, image);
    }
    static void select(PopupController &c, Pane pane, int row) { c.select(pane, row); }
    static void updatePreview(PopupController &c) { c.updatePreview(); }
    static std::optional<PreviewLayout::Rect> selectedRowScreenRect(PopupController &c)
    {
        return c.selectedRowScreenRect();
    }
    static void resignKey(PopupController &c) { c.windowDidResignKey(); }
    // A default-constructed QDeadlineTimer has already expired, so a test gets past the guard
    // without waiting.
    static void expireReopenGuard(PopupController &c) { c.m_reopenGuard = QDeadlineTimer(); }
    static QDeadlineTimer reopenGuard(PopupController &c) { return c.m_reopenGuard; }
    static void refilter(PopupController &c, const QString &query, std::optional<QUuid> keep)
    {
        c.refilter(query, keep);
    }
    // SetUp replaces the other two callbacks but not this one, so a test that reaches the question
    // supplies its own answer here.
    static void setAskClearAll(PopupController &c, std::function<bool()> f)
    {
        c.m_askClearAll = std::move(f);
    }
    static void setShowAbout(PopupController &c, std::function<void()> f)
    {
        c.m_showAbout = std::move(f);
    }
    static void setTerminate(PopupController &c, std::function<void()> f)
    {
        c.m_terminate = std::move(f);
    }
};

namespace PopupTestSupport {

inline QByteArray pngBytes(int width, int height, QColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name from which to infer a format, so PNG is named outright.
    image.save(&buffer, "PNG");
    return bytes;
}

// The application built as it starts, on fake platform services and a store in a temporary
// directory; the tests drive its popup.
class PopupFixture : public ::testing::Test
{
protected:
    using Access = PopupControllerTestAccess;

    void SetUp() override
    {
        // A failed ASSERT ends SetUp and gtest then skips the test body, so no test runs with the
        // pointers still null. TearDown still runs, and its resets accept null.
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_data.isValid());
        // QSettings::setPath affects only objects created afterwards, so it comes before the first
        // use of Settings. Without it a run would read and overwrite the settings of whoever runs
        // the tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        Settings::registerDefaults();
        Settings::setPreviewImagesOnHover(true);
        m_app = buildApplication(m_fakes.take(), AppOptions{m_data.path()});
        // These pointers are borrowed from m_app and dangle once TearDown resets it.
        m_store = m_app->store();
        m_watcher = &m_app->watcher();
        m_paster = m_app->paster();
        m_preferences = m_app->preferences();
        m_popup = m_app->popup();
        // Both actions only raise a counter, so a test can check that they were asked for without
        // a window opening or the test program ending.
        Access::setShowAbout(*m_popup, [this] { ++m_aboutShown; });
        Access::setTerminate(*m_popup, [this] { ++m_terminated; });
    }

    void TearDown() override
    {
        m_elsewhere.reset();
        // Destroyed here, ahead of the fakes and the temporary directories it was built on, which
        // go with the fixture.
        m_app.reset();
    }

    // A fixed base in UTC keeps times independent of the clock and the time zone: at(3) is
    // 1'700'000'003 seconds after the epoch.
    QDateTime at(int seconds) const
    {
        return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
    }
    // Later additions stand higher in the history.
    ClipItem addText(const QString &text)
    {
        // The counter rises before use, so the first item gets second 1. The result is
        // dereferenced unchecked, so the store must accept the text.
        return *m_store->add(ClipContent::text(text), std::nullopt, at(++m_clock));
    }
    ClipItem addImage(int width, int height)
    {
        ++m_clock;
        // The hue moves 37 degrees per clock step and wraps at 360: step 1 gives 37, step 10 gives
        // 370 % 360 = 10. Images of equal size therefore still differ in their bytes.
        const QByteArray png =
            pngBytes(width, height, QColor::fromHsv(m_clock * 37 % 360, 160, 200));
        return *m_store->add(
            ClipContent::image(png, QStringLiteral("Image %1×%2").arg(width).arg(height)),
            QStringLiteral("Editor"), at(m_clock));
    }
    ClipItem addPinned(const QString &text)
    {
        const ClipItem item = addText(text);
        m_store->togglePin(item.id, at(++m_clock));
        // Looked up again because the copy from addText predates the pin. The item must still be
        // in the list, as the iterator is not checked.
        return *std::find_if(m_store->items().begin(), m_store->items().end(),
                             [&](const ClipItem &i) { return i.id == item.id; });
    }

    // Opens the popup as the active window, taking the focus from another window as the window
    // manager would; false when it did not become active.
    bool showActive()
    {
        focusElsewhere();
        m_popup->show();
        ClipPanel *panel = Access::panel(*m_popup);
        processEventsUntil([&] { return QApplication::activeWindow() == panel; });
        // Hidden only after the wait, so that the popup has a window to take the focus from. The
        // active window is then read afresh for the result.
        m_elsewhere->hide();
        return QApplication::activeWindow() == panel;
    }

    // Another window of the program takes the focus, as a click into it would.
    void focusElsewhere()
    {
        // Created once and reused; showActive hides it, so each call shows it again.
        if (!m_elsewhere)
            m_elsewhere = std::make_unique<QWidget>();
        m_elsewhere->show();
        m_elsewhere->activateWindow();
        processEventsUntil([&] { return QApplication::activeWindow() == m_elsewhere.get(); });
    }

    QLineEdit *search() { return Access::searchField(*m_popup); }
    std::optional<QUuid> selectedId()
    {
        const std::optional<ClipItem> item = Access::selectedItem(*m_popup);
        return item ? std::optional<QUuid>(item->id) : std::nullopt;
    }
    // Reads the row from the pane that is active, since a row number means nothing without its
    // pane.
    RowPosition selection()
    {
        const Pane pane = Access::activePane(*m_popup);
        return {pane, Access::selectedRow(*m_popup, pane)};
    }

    QTemporaryDir m_config;
    QTemporaryDir m_data;
    FakePlatform m_fakes;
    // These references bind to members of m_fakes, so m_fakes has to stay declared above them.
    FakePasteboard &m_pasteboard = m_fakes.pasteboard;
    FakeWorkspace &m_workspace = m_fakes.workspace;
    FakeKeySender &m_keys = m_fakes.keys;
    FakeLoginItems &m_login = m_fakes.login;
    FakeSystemLog &m_log = m_fakes.log;
    FakeHotKeyBackend &m_hotKeys = m_fakes.hotKeys;
    std::unique_ptr<AppComposition> m_app;
    HistoryStore *m_store = nullptr;
    ClipboardWatcher *m_watcher = nullptr;
    Paster *m_paster = nullptr;
    PreferencesWindowController *m_preferences = nullptr;
    PopupController *m_popup = nullptr;
    std::unique_ptr<QWidget> m_elsewhere;
    int m_clock = 0;
    int m_aboutShown = 0;
    int m_terminated = 0;
};

} // namespace PopupTestSupport
