#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "PopupLayout.h"
#include "platform/Workspace.h"
#include "popup/ImagePreviewPanel.h"
#include "popup/PopupRows.h"

class ClipPanel;
class HistoryStore;
class HoverTableView;
class MenuRowDelegate;
class Paster;
class PreferencesWindowController;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QScreen;
class QSystemTrayIcon;
class QWidget;
class RowModel;
class Workspace;

// The keyboard-driven popup: the history pane above the pins pane, search as you type.
class PopupController : public QObject
{
    Q_OBJECT
public:
    PopupController(HistoryStore &store, Paster &paster, PreferencesWindowController &preferences,
                    Workspace &workspace, QObject *parent = nullptr);
    ~PopupController() override;

    // under: the tray item to open beneath; null uses the one set by setStatusItem().
    void toggle(QSystemTrayIcon *under = nullptr);
    void show(QSystemTrayIcon *under = nullptr);
    void hide(bool stampReopenGuard);
    void reloadIfVisible();
    bool isVisible() const;
    void setStatusItem(QSystemTrayIcon *statusItem); // held weakly

    // Clears the whole history after the user confirms; also the status menu's command.
    void confirmClearAll();

    // The About box's text: name and version, what the program does, its licence.
    static QString aboutText();

private:
    friend class ClipPanel;
    friend class PopupControllerTestAccess;

    static constexpr double panelWidth = 420;
    // The design's heights, for a 13-point desktop font; m_textScale grows those holding text.
    static constexpr double headerHeight = 46;
    static constexpr double searchFieldHeight = 28;
    static constexpr double pinHeaderHeight = 22;
    static constexpr double bottomInset = 8;
    static constexpr double standardRowHeight = PopupRows::standardRowHeight;
    static constexpr int thumbCacheLimit = 120;
    static constexpr int previewCacheLimit = 12;
    static constexpr int reopenGuardMs = 250;

    // Window (PopupController.cpp)
    void buildUI();
    void configure(HoverTableView *table, RowModel *model);
    PopupLayout::Panes applyPanes(QScreen *screen);
    void windowDidResignKey();
    void paneScrolled();
    void setPanelHeightKeepingTop(double height, bool clampToScreen);
    void placePanel(const QRect &frame);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void layoutPinPane();
    void applyColours();

    // Rows (PopupControllerRows.cpp)
    void rebuildRows(const QString &query);
    void refilter(const QString &query, const std::optional<QUuid> &keeping);
    double contentHeight(const QList<Row> &rows, HoverTableView *table) const;
    double scaledHeaderHeight() const
    {
        return headerHeight + std::round(searchFieldHeight * m_textScale) - searchFieldHeight;
    }
    double scaledPinHeaderHeight() const { return std::round(pinHeaderHeight * m_textScale); }
    const QList<Row> &historyRows() const;
    const QList<Row> &pinRows() const;
    const QList<Row> &rows(Pane pane) const;
    HoverTableView *table(Pane pane) const;
    std::optional<QImage> thumbnail(const ClipItem &item);
    void cacheThumb(const QImage &image, const QUuid &id);
    void requestThumbnail(const ClipItem &item, const QString &path);
    void thumbnailMade(const QUuid &id, const std::optional<QImage> &image);

    // Selection, keys and actions (PopupControllerKeys.cpp)
    bool doCommand(QKeyEvent &event);
    void textDidChange();
    void moveSelection(int by);
    void select(Pane pane, int row);
    void selectFirstItemRow();
    int selectedRow(Pane pane) const;
    std::optional<Row> selectedRowContent() const;
    std::optional<ClipItem> selectedItem() const;
    void tableViewSelectionDidChange(HoverTableView *changed);
    void rowClicked(HoverTableView *clicked, int row);
    void activate(const Row &row);
    void choose(int quickIndex);
    bool pasteShortcutLetter(const QString &letter);
    void togglePinSelected();
    void deleteSelected();
    void openPreferences();
    void quit();

    // Image preview (PopupControllerPreview.cpp)
    void updatePreview();
    void previewLoaded(const ClipItem &item, const PreviewImage &image);
    QString caption(const ClipItem &item, const PreviewImage &image) const;
    void cachePreview(const PreviewImage &image, const QUuid &id);
    std::optional<PreviewLayout::Rect> selectedRowScreenRect() const;
    std::optional<PreviewLayout::Rect> panelScreenArea() const;
    static PreviewImage loadPreviewImage(const QString &path);

    HistoryStore &m_store;
    Paster &m_paster;
    PreferencesWindowController &m_preferences;
    Workspace &m_workspace;
    std::unique_ptr<ClipPanel> m_panel;
    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_searchField = nullptr;
    HoverTableView *m_tableView = nullptr;
    QWidget *m_pinContainer = nullptr;
    QLabel *m_pinCaption = nullptr;
    QFrame *m_pinDivider = nullptr;
    HoverTableView *m_pinTableView = nullptr;
    RowModel *m_historyModel = nullptr;
    RowModel *m_pinModel = nullptr;
    MenuRowDelegate *m_delegate = nullptr;
    double m_textScale = 1;
    std::unique_ptr<ImagePreviewPanel> m_previewPanel;
    std::optional<QUuid> m_previewToken;
    QSet<QUuid> m_previewsLoading;
    Pane m_activePane = Pane::history;
    bool m_isSyncingSelection = false;
    bool m_isHiding = false;
    bool m_deleting = false;
    QHash<QUuid, QImage> m_thumbCache;
    // Entries whose thumbnail is being made on a worker.
    QSet<QUuid> m_thumbsInMaking;
    QHash<QUuid, PreviewImage> m_previewCache;
    std::optional<AppWindow> m_previousApp;
    // Runs from a close by losing the focus; monotonic, so a clock set back cannot stretch it.
    QDeadlineTimer m_reopenGuard;
    QPointer<QSystemTrayIcon> m_statusButton;

    // The confirmation, the about box and quitting are modal or final; tests replace them.
    std::function<bool()> m_askClearAll;
    std::function<void()> m_showAbout;
    std::function<void()> m_terminate;
};
