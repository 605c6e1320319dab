/*
 * Builds a menu bar with two menus, one for quitting and one for editing. The editing actions all
 * go through addEditCommand(), which ties a shortcut to a function on a line edit. The order of
 * building matters, because quitAction() finds its action by position.
 */
#include "shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace {

// The commands have no target of their own: they act on whichever line edit has the focus.
void addEditCommand(QMenu *menu, const QString &title, QKeyCombination key,
                    std::function<void(QLineEdit *)> command)
{
    QAction *action = menu->addAction(title);
    action->setShortcut(QKeySequence(key));
    // The focus is looked up at the moment of triggering; when the focused widget is no line edit,
    // the cast gives null and nothing happens.
    QObject::connect(action, &QAction::triggered, action, [command = std::move(command)] {
        if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            command(field);
    });
}

} // namespace

std::unique_ptr<QMenuBar> buildMainMenu()
{
    auto mainMenu = std::make_unique<QMenuBar>();

    QMenu *appMenu = mainMenu->addMenu(QString());
    // Has to stay the first action of the first menu, or quitAction() returns another one.
    QAction *quit = appMenu->addAction(QStringLiteral("Quit Tandrel"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    QMenu *edit = mainMenu->addMenu(QStringLiteral("Edit"));
    addEditCommand(edit, QStringLiteral("Undo"), Qt::CTRL | Qt::Key_Z,
                   [](QLineEdit *f) { f->undo(); });
    addEditCommand(edit, QStringLiteral("Redo"), Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
                   [](QLineEdit *f) { f->redo(); });
    edit->addSeparator();
    addEditCommand(edit, QStringLiteral("Cut"), Qt::CTRL | Qt::Key_X,
                   [](QLineEdit *f) { f->cut(); });
    addEditCommand(edit, QStringLiteral("Copy"), Qt::CTRL | Qt::Key_C,
                   [](QLineEdit *f) { f->copy(); });
    addEditCommand(edit, QStringLiteral("Paste"), Qt::CTRL | Qt::Key_V,
                   [](QLineEdit *f) { f->paste(); });
    addEditCommand(edit, QStringLiteral("Select All"), Qt::CTRL | Qt::Key_A,
                   [](QLineEdit *f) { f->selectAll(); });
    return mainMenu;
}

QAction *quitAction(const QMenuBar &mainMenu)
{
    // Works only on a bar from buildMainMenu(), since constFirst() needs a non-empty list. The
    // action belongs to the bar's menu, so the pointer must not outlive the bar.
    return mainMenu.actions().constFirst()->menu()->actions().constFirst();
}
