/*
 * Turns key presses and loss of activation into calls on the popup's controller. Presses arrive
 * through eventFilter() for widgets that have the panel installed as a filter, and through
 * keyPressEvent() for the panel itself; both lead to handleKey(), which tries the Ctrl shortcuts
 * first and the controller's other commands second. A press that neither handles goes on to Qt's
 * usual processing. Calls into the controller are guarded, so a panel without one just passes
 * events on.
 */
#include "popup/ClipPanel.h"

#include "HistoryStore.h"
#include "popup/PopupController.h"
#include "popup/PopupRows.h"

#include <QKeyEvent>
#include <QPainter>

ClipPanel::ClipPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The search field keeps the keyboard: neither Tab nor a click gives the panel the focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void ClipPanel::setPopup(PopupController *popup)
{
    m_popup = popup;
}

PopupController *ClipPanel::popup() const
{
    return m_popup;
}

bool ClipPanel::performKeyEquivalent(QKeyEvent &event)
{
    PopupController *popup = m_popup;
    if (!popup)
        return false;
    using PopupRows::Modifiers;
    const Modifiers m = PopupRows::modifierSet(event);
    const QString c = PopupRows::keyCharacter(event);
    if (m == Modifiers::ctrl || m == Modifiers::ctrlShift) {
        // Tested before the letters, and with Ctrl+Shift as well as Ctrl: a digit of 1 becomes
        // choose(0).
        if (const std::optional<int> d = PopupRows::digit(event)) {
            popup->choose(*d - 1);
            return true;
        }
        if (m == Modifiers::ctrl) {
            if (c == QLatin1String("p")) {
                popup->togglePinSelected();
                return true;
            }
            if (c == QLatin1String(",")) {
                popup->openPreferences();
                return true;
            }
            if (c == QLatin1String("q")) {
                popup->quit();
                return true;
            }
            if (event.key() == Qt::Key_Backspace) {
                popup->deleteSelected();
                return true;
            }
        } else if (c.size() == 1 && popup->pasteShortcutLetter(c)) {
            // Reached with Ctrl+Shift only; a letter the controller turns down falls through and
            // the press stays unhandled.
            return true;
        }
    }
    if (m == Modifiers::ctrlAltShift && event.key() == Qt::Key_Backspace) {
        popup->confirmClearAll();
        return true;
    }
    return false;
}

bool ClipPanel::handleKey(QKeyEvent &event)
{
    if (performKeyEquivalent(event))
        return true;
    return m_popup && m_popup->doCommand(event);
}

bool ClipPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent &>(*event)))
        return true;
    // Our Ctrl shortcuts must reach the key handler instead of the line edit's own bindings.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt send the combination on as a KeyPress, which the branch
        // above then handles.
        auto &key = static_cast<QKeyEvent &>(*event);
        if (PopupRows::modifierSet(key) != PopupRows::Modifiers::none)
            key.accept();
    }
    return QWidget::eventFilter(watched, event);
}

bool ClipPanel::event(QEvent *event)
{
    // The popup's own hiding also ends up here; the controller tells the two cases apart.
    if (event->type() == QEvent::WindowDeactivate && m_popup)
        m_popup->windowDidResignKey();
    return QWidget::event(event);
}

void ClipPanel::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(*event))
        QWidget::keyPressEvent(event);
}

void ClipPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor border = palette().color(QPalette::Text);
    border.setAlphaF(0.2f);
    painter.setPen(border);
    // A one-pixel pen draws one pixel past the rectangle's width and height, so a panel 400 wide
    // needs 399 to keep its right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
