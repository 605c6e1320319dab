/*
 * Runs the popup: a panel with a search field, the history table and the pins pane, plus the
 * preview beside it. show() rebuilds the rows, sizes the panes from them and then places the
 * panel; while it is open, store changes refilter it, and hide() closes the preview and empties
 * the image caches. Three pieces of state keep these paths apart: m_deleting mutes the store's
 * signal, m_isHiding ignores the focus loss caused by closing, and m_reopenGuard keeps a popup
 * that has just lost the focus from reopening at once.
 */
#include "popup/PopupController.h"

#include "HistoryStore.h"
#include "popup/ClipPanel.h"
#include "popup/HoverTableView.h"
#include "popup/MenuRowDelegate.h"
#include "popup/RowModel.h"
#include "popup/ScreenGeometry.h"
#include "popup/TextStyle.h"
#include "recorder/Paster.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <cmath>

PopupController::PopupController(HistoryStore &store, Paster &paster,
                                 PreferencesWindowController &preferences, Workspace &workspace,
                                 QObject *parent)
    : QObject(parent), m_store(store), m_paster(paster), m_preferences(preferences),
      m_workspace(workspace), m_panel(std::make_unique<ClipPanel>()),
      m_previewPanel(std::make_unique<ImagePreviewPanel>())
{
    m_panel->setPopup(this);
    m_askClearAll = [] {
        QMessageBox box(QMessageBox::Warning, QString(),
                        QStringLiteral("Clear all clipboard history?"));
        box.setInformativeText(QStringLiteral(
            "This deletes every item, including pinned ones. This cannot be undone."));
        QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        QPushButton *clear =
            box.addButton(QStringLiteral("Clear All"), QMessageBox::DestructiveRole);
        // Cancel answers both Enter and Escape, and the function returns true only when Clear All
        // itself was clicked, so closing the box in another way deletes nothing.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        // The program has no window in front (the popup has just closed): bring the alert there.
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
        return box.clickedButton() == clear;
    };
    // QMessageBox::about shows the application's window icon and sizes itself by the text.
    m_showAbout = [] { QMessageBox::about(nullptr, QStringLiteral("About Tandrel"), aboutText()); };
    m_terminate = [] { QCoreApplication::quit(); };
    buildUI();
    // Whoever changed the store (a capture, the status menu, the preferences), an open popup
    // shows it at once; its own deletions place the selection themselves.
    connect(&m_store, &HistoryStore::changed, this, [this] {
        if (!m_deleting)
            reloadIfVisible();
    });
}

QString PopupController::aboutText()
{
    // The box shows rich text, so the version is escaped before it goes in.
    return QStringLiteral("<p><b>Tandrel %1</b></p>"
                          "<p>Clipboard history for the Linux desktop: recall anything you "
                          "copied.</p>"
                          "<p>Free software under the MIT License.</p>")
        .arg(QCoreApplication::applicationVersion().toHtmlEscaped());
}

PopupController::~PopupController()
{
    // The panel's event hooks must not reach a half-destroyed controller.
    m_panel->setPopup(nullptr);
    // The panel's QPointer clears itself only in QObject's destructor, which runs after this
    // class's members are gone; hence the explicit detaching.
    m_searchField->removeEventFilter(m_panel.get());
}

void PopupController::buildUI()
{
    ClipPanel *panel = m_panel.get();
    panel->setWindowTitle(QStringLiteral("Tandrel"));
    panel->resize(int(panelWidth), 400);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, int(bottomInset));
    layout->setSpacing(0);

    // Texts follow the desktop's font, and whatever holds them grows with it.
    m_textScale = TextStyle::layoutScale(panel->font());
    // m_textScale has to be set by now: the field height below and configure(), for both tables,
    // read it.
    auto *header = new QWidget(panel);
    header->setFixedHeight(int(scaledHeaderHeight()));
    auto *headerLayout = new QHBoxLayout(header);
    // The search field sits 10 below the top; the rest of the header is below it.
    const int fieldHeight = int(std::round(searchFieldHeight * m_textScale));
    // The bottom margin takes what the field leaves: a header of 50 with a field of 28 would get
    // 50 - 10 - 28 = 12.
    headerLayout->setContentsMargins(14, 10, 12, int(scaledHeaderHeight()) - 10 - fieldHeight);
    headerLayout->setSpacing(10);
    m_titleLabel = new QLabel(QStringLiteral("Tandrel"), header);
    const QFont titleFont = TextStyle::scaled(m_titleLabel->font(), 14);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_searchField = new QLineEdit(header);
    m_searchField->setPlaceholderText(QStringLiteral("type to search…"));
    m_searchField->setFont(titleFont);
    m_searchField->setFixedHeight(fieldHeight);
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setAccessibleName(QStringLiteral("Search the clipboard history"));
    // The panel sees the field's key presses first, so shortcuts and list commands win over text
    // editing.
    m_searchField->installEventFilter(panel);
    // textEdited reports the user's edits but not clear(), so emptying the field in show() does
    // not filter a second time.
    connect(m_searchField, &QLineEdit::textEdited, this, &PopupController::textDidChange);
    panel->setFocusProxy(m_searchField);
    headerLayout->addWidget(m_titleLabel);
    headerLayout->addWidget(m_searchField, 1);
    layout->addWidget(header);

    // Both tables share this delegate.
    m_delegate = new MenuRowDelegate(this);
    m_tableView = new HoverTableView(panel);
    m_historyModel = new RowModel(this);
    configure(m_tableView, m_historyModel);
    m_tableView->setAccessibleName(QStringLiteral("Clipboard history"));
    layout->addWidget(m_tableView, 1);

    // The pins pane is placed by hand (resizeEvent below): its table starts 22 below the top
    // when there is room, and the caption and line sit in that strip.
    m_pinContainer = new QWidget(panel);
    // Closed until applyPanes() finds that there are pins to show.
    m_pinContainer->setFixedHeight(0);
    m_pinContainer->hide();
    m_pinContainer->installEventFilter(this);
    m_pinCaption = new QLabel(QStringLiteral("PINNED"), m_pinContainer);
    QFont captionFont = TextStyle::scaled(m_pinCaption->font(), 9);
    captionFont.setWeight(QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_pinCaption->setFont(captionFont);
    m_pinDivider = new QFrame(m_pinContainer);
    m_pinDivider->setFrameShape(QFrame::HLine);
    m_pinDivider->setFrameShadow(QFrame::Plain);
    m_pinTableView = new HoverTableView(m_pinContainer);
    m_pinModel = new RowModel(this);
    configure(m_pinTableView, m_pinModel);
    m_pinTableView->setAccessibleName(QStringLiteral("Pinned entries"));
    layout->addWidget(m_pinContainer);
}

bool PopupController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pinContainer && event->type() == QEvent::Resize)
        layoutPinPane();
    return QObject::eventFilter(watched, event);
}

void PopupController::layoutPinPane()
{
    const int width = m_pinContainer->width();
    const int height = m_pinContainer->height();
    const QSize caption = m_pinCaption->sizeHint();
    m_pinCaption->setGeometry(14, 7, caption.width(), caption.height());
    // With a caption 50 wide and 12 high in a pane of 380, the line starts at 72, is 296 long and
    // lies at y = 13, level with the caption's middle.
    const int dividerLeft = 14 + caption.width() + 8;
    m_pinDivider->setGeometry(dividerLeft, 7 + caption.height() / 2,
                              std::max(0, width - 12 - dividerLeft), 1);
    // In a pane lower than the strip, the table starts at the pane's bottom edge and gets a height
    // of zero instead of a negative one.
    const int tableTop = std::min(int(scaledPinHeaderHeight()), height);
    m_pinTableView->setGeometry(0, tableTop, width, height - tableTop);
}

// Secondary texts and lines are the text colour made fainter, so they follow a palette change.
void PopupController::applyColours()
{
    // Read anew at each show(), so a palette changed in the meantime is picked up at the next
    // opening.
    const QPalette base = m_panel->palette();
    auto faint = [&](double alpha) {
        QColor color = base.color(QPalette::WindowText);
        color.setAlphaF(float(alpha));
        return color;
    };
    QPalette caption = base;
    caption.setColor(QPalette::WindowText, faint(0.45));
    m_pinCaption->setPalette(caption);
    QPalette divider = base;
    divider.setColor(QPalette::WindowText, faint(0.15));
    m_pinDivider->setPalette(divider);
}

void PopupController::configure(HoverTableView *table, RowModel *model)
{
    model->setThumbnailProvider([this](const ClipItem &item) { return thumbnail(item); });
    model->setTextScale(m_textScale);
    // Must come before the connections: setModel() creates the selection model they use, and
    // calling it again would leave them on the old one.
    table->setModel(model);
    table->setItemDelegate(m_delegate);
    // With the vertical hint ignored and no minimum, the table takes the height applyPanes() works
    // out instead of pushing the panel taller.
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    table->setMinimumHeight(0);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, table] { tableViewSelectionDidChange(table); });
    connect(table, &QAbstractItemView::clicked, this,
            [this, table](const QModelIndex &index) { rowClicked(table, index.row()); });
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PopupController::paneScrolled);
}

PopupLayout::Panes PopupController::applyPanes(QScreen *screen)
{
    // A screen with 1000 available allows 850.
    const double tallest = screen ? 0.85 * screen->availableGeometry().height() : 680;
    const double history = contentHeight(historyRows(), m_tableView);
    const double pins = contentHeight(pinRows(), m_pinTableView);
    const PopupLayout::Panes panes =
        PopupLayout::panes(history, pins, scaledHeaderHeight(), scaledPinHeaderHeight(),
                           bottomInset, PopupRows::rowHeight({}, 0, m_textScale), tallest);
    // Only the pins pane gets its height here. The history table stretches into the rest once the
    // caller gives the panel the returned panelHeight.
    m_pinContainer->setVisible(panes.pinHeight > 0);
    m_pinContainer->setFixedHeight(int(std::lround(panes.pinHeight)));
    return panes;
}

bool PopupController::isVisible() const
{
    return m_panel->isVisible();
}

void PopupController::setStatusItem(QSystemTrayIcon *statusItem)
{
    m_statusButton = statusItem;
}

void PopupController::show(QSystemTrayIcon *under)
{
    // Pending keystrokes are cancelled before the popup takes the keyboard focus.
    m_paster.cancelPendingKeystrokes();
    // Has to be read before activateWindow() below, while the user's application is still in
    // front.
    m_previousApp = m_workspace.frontmostApplication();
    applyColours();
    m_searchField->clear();
    rebuildRows(QString());
    selectFirstItemRow();

    QSystemTrayIcon *tray = under ? under : m_statusButton.data();
    const QRect trayRect = tray ? tray->geometry() : QRect();
    // Tried in turn: the screen under the tray icon, the one under the pointer, the primary one.
    // An icon that reports no geometry leads straight to the pointer.
    QScreen *screen = nullptr;
    if (!trayRect.isEmpty())
        screen = QGuiApplication::screenAt(trayRect.center());
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const PreviewLayout::Rect visible =
        screen ? ScreenGeometry::toYUp(screen->availableGeometry()) : PreviewLayout::Rect{};

    // Needs the rows rebuilt above, because the pane heights are measured from them.
    const double height = applyPanes(screen).panelHeight;
    std::optional<PreviewLayout::Rect> anchor;
    if (!trayRect.isEmpty() && screen && screen->geometry().intersects(trayRect))
        anchor = ScreenGeometry::toYUp(trayRect);
    // Wider with larger text, so titles keep their share beside the hints; never wider than the
    // screen, nor narrower than the design.
    const double width =
        std::max(panelWidth, std::min(std::round(panelWidth * m_textScale),
                                      screen ? visible.width : panelWidth * m_textScale));
    // Were panelWidth 400, a text scale of 1.5 would ask for 600; a screen 500 wide would hold
    // that to 500, and one 300 wide would still get 400.
    const PreviewLayout::Point origin = ScreenGeometry::popupOrigin(anchor, visible, width, height);
    const QPointF topLeft = ScreenGeometry::topLeftFromYUp(origin, height);
    placePanel(QRect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))),
                     QSize(int(width), int(std::lround(height)))));
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_searchField->setFocus(Qt::PopupFocusReason);
    updatePreview();
}

void PopupController::hide(bool stampReopenGuard)
{
    if (!m_panel->isVisible())
        return;
    // Only a close through lost focus starts the guard; see toggle().
    if (stampReopenGuard)
        m_reopenGuard.setRemainingTime(reopenGuardMs);
    m_previewPanel->hide();
    m_previewToken.reset();
    {
        // Hiding the active panel takes its focus at once; that loss is this close, not another.
        const QScopedValueRollback hiding(m_isHiding, true);
        m_panel->hide();
    }
    // The images are kept only while the popup is open, so a closed one does not hold their
    // memory.
    m_thumbCache.clear();
    m_previewCache.clear();
}

void PopupController::toggle(QSystemTrayIcon *under)
{
    if (m_panel->isVisible()) {
        // No guard here: this call is itself the close, so the next one may open the popup at
        // once.
        hide(false);
        return;
    }
    // Clicking the tray icon can take the focus from the open popup, which closes it through
    // windowDidResignKey() before toggle() is called. The panel is then already hidden, and
    // without the guard the click meant to close it would open it again.
    if (!m_reopenGuard.hasExpired())
        return;
    show(under);
}

void PopupController::windowDidResignKey()
{
    if (m_isHiding)
        return;
    hide(true);
}

void PopupController::reloadIfVisible()
{
    if (!m_panel->isVisible())
        return;
    // The selection is remembered by id, not by row, since a new entry shifts the rows below it.
    // With nothing selected, none is passed on.
    std::optional<QUuid> keep;
    if (const std::optional<ClipItem> item = selectedItem())
        keep = item->id;
    refilter(m_searchField->text(), keep);
}

void PopupController::paneScrolled()
{
    if (!m_previewPanel->isVisible())
        return;
    // The preview follows the selected row as it scrolls, and closes when that row has no
    // rectangle on the screen to point at.
    const std::optional<PreviewLayout::Rect> anchor = selectedRowScreenRect();
    if (!anchor) {
        m_previewPanel->hide();
        return;
    }
    m_previewPanel->reposition(*anchor, ScreenGeometry::toYUp(m_panel->geometry()),
                               panelScreenArea());
}

std::optional<PreviewLayout::Rect> PopupController::panelScreenArea() const
{
    if (QScreen *screen = m_panel->screen())
        return ScreenGeometry::toYUp(screen->availableGeometry());
    return std::nullopt;
}

void PopupController::setPanelHeightKeepingTop(double height, bool clampToScreen)
{
    if (!m_panel->isVisible())
        return;
    const PreviewLayout::Rect frame = ScreenGeometry::toYUp(m_panel->geometry());
    // In y-up coordinates y is the lower edge, so a new height has to move it. A frame at y = 300
    // and 400 high has its top at 700; shrunk to 250, it needs y = 450 to keep that top, unless
    // clamping shifts it.
    const double y = ScreenGeometry::keepTopEdge(frame, height,
                                                 clampToScreen ? panelScreenArea() : std::nullopt);
    const QPointF topLeft = ScreenGeometry::topLeftFromYUp({frame.x, y}, height);
    placePanel(QRect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))),
                     QSize(int(frame.width), int(std::lround(height)))));
}

void PopupController::placePanel(const QRect &frame)
{
    // A Wayland compositor places windows itself; a window whose smallest and largest sizes agree
    // is floated by tiling compositors (sway) instead of being tiled.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        m_panel->setFixedSize(frame.size());
    // Comes after the fixed size, because setGeometry() stays within the smallest and largest
    // sizes; those of the previous frame would hold the panel at its old height.
    m_panel->setGeometry(frame);
}
