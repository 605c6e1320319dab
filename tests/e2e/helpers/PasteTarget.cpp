// paste-target FILE [APP_ID]: a window titled "paste-target" holding one line edit with the
// focus. Every change of its text is written to FILE at once, so a test sees what a paste put
// there. APP_ID names the window for a Wayland compositor.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: paste-target FILE [APP_ID]\n");
        return 2;
    }
    if (argc == 3)
        QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[2]));
    const QString path = QString::fromLocal8Bit(argv[1]);
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("paste-target"));
    edit.resize(400, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [path](const QString &text) {
        // Written whole and renamed into place, so a reader never sees half a text.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    });
    edit.show();
    edit.activateWindow();
    return QApplication::exec();
}
