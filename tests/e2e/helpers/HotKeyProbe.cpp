// Grabs the two Tandrel hot keys through X11HotKeyBackend and reports on standard output:
// "grab <id> <status>" once per key, then "pressed <id>" per press, until it is terminated.

#include "platform/x11/X11HotKeyBackend.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    X11HotKeyBackend backend;
    const int first = backend.grab(1, Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier);
    const int second =
        backend.grab(2, Qt::Key_3, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier);
    std::printf("grab 1 %d\ngrab 2 %d\n", first, second);
    std::fflush(stdout);
    QObject::connect(&backend, &HotKeyBackend::pressed, [](quint32 id) {
        std::printf("pressed %u\n", id);
        std::fflush(stdout);
    });
    return app.exec();
}
