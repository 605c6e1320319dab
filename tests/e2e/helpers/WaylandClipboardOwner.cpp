// wayland-clipboard-owner TYPE=VALUE...: makes a selection of the Wayland seat offering every TYPE
// at once (through the data-control protocol), prints "ready" once it is the selection and
// serves it until another program takes over. VALUE "@image:WxH" is a generated image in TYPE's
// format (image/png, image/tiff, image/jpeg). --stop-on-request stops the whole process
// (SIGSTOP) when another program asks for the data, like a program that froze.
#include "Offers.h"

#include <QCoreApplication>
#include <QMimeData>

#include <csignal>
#include <cstdio>

#include "platform/wayland/DataControlClient.h"

namespace {

class StoppingMimeData : public QMimeData
{
protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        std::raise(SIGSTOP);
        return QMimeData::retrieveData(mimeType, type);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool stopOnRequest = arguments.removeAll(QStringLiteral("--stop-on-request")) > 0;
    std::shared_ptr<QMimeData> data =
        stopOnRequest ? std::make_shared<StoppingMimeData>() : std::make_shared<QMimeData>();
    for (const QString &argument : arguments) {
        if (!addOffer(*data, argument, "wayland-clipboard-owner"))
            return 2;
    }

    // Ready once our selection is the seat's; done when another program's follows it.
    bool ours = false;
    DataControlClient::Hooks hooks;
    hooks.done = [&app, &ours](const PasteboardChange &change) {
        QMetaObject::invokeMethod(
            &app,
            [&ours, own = change.ownWrite] {
                if (own && !ours) {
                    ours = true;
                    std::puts("ready");
                    std::fflush(stdout);
                } else if (!own && ours) {
                    QCoreApplication::quit();
                }
            },
            Qt::QueuedConnection);
    };
    hooks.lost = [](const QString &) { QCoreApplication::exit(1); };
    QString error;
    std::unique_ptr<DataControlClient> client =
        DataControlClient::connect({}, std::move(hooks), &error);
    if (!client) {
        std::fprintf(stderr, "wayland-clipboard-owner: %s\n", qPrintable(error));
        return 1;
    }
    client->setSelection(data);
    return QCoreApplication::exec();
}
