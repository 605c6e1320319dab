#pragma once

#include <QListView>

// A single-column list of popup rows that selects the row under the pointer and never takes the
// keyboard focus, which stays in the search field.
class HoverTableView : public QListView
{
    Q_OBJECT
public:
    explicit HoverTableView(QWidget *parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool isSelectableAt(const QPoint &point) const;

    bool m_pressIgnored = false;
};
