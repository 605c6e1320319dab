#pragma once

#include <QPointer>
#include <QWidget>

class PopupController;
class QKeyEvent;

// The popup window: frameless, above other windows, taking the keyboard focus. Keys typed into
// the search field pass through performKeyEquivalent() and the controller's commands first.
class ClipPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ClipPanel(QWidget *parent = nullptr);

    // Out of line: QPointer needs the complete PopupController.
    void setPopup(PopupController *popup);
    PopupController *popup() const;

    // The Ctrl shortcuts; true when handled.
    bool performKeyEquivalent(QKeyEvent &event);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool handleKey(QKeyEvent &event);

    QPointer<PopupController> m_popup;
};
