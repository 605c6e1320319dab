#include "recorder/ScreenCapturer.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

ScreenCapturer::ScreenCapturer(SystemLog &log, const QString &program, QObject *parent)
    : QObject(parent), m_log(log), m_program(program.isEmpty() ? findProgram() : program)
{
    m_queue.setObjectName(QStringLiteral("com.morvik.tandrel.screencapture"));
    m_queue.setMaxThreadCount(1);
}

ScreenCapturer::~ScreenCapturer()
{
    m_queue.waitForDone();
}

QString ScreenCapturer::findProgram()
{
    const QString name = QString::fromLatin1(ProgramName);
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(name));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString inPath = QStandardPaths::findExecutable(name);
    // The bare name still fails with a launch error that the log reports.
    return inPath.isEmpty() ? name : inPath;
}

int ScreenCapturer::displayIndex(const QList<QRect> &screens, int primary, const QPoint &pointer)
{
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i).contains(pointer))
            return i + 1;
    }
    if (primary >= 0 && primary < screens.size())
        return primary + 1;
    return 1;
}

int ScreenCapturer::activeDisplayIndex()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    geometries.reserve(screens.size());
    for (const QScreen *screen : screens)
        geometries.append(screen->geometry());
    return displayIndex(geometries, int(screens.indexOf(QGuiApplication::primaryScreen())),
                        QCursor::pos());
}

void ScreenCapturer::captureActiveDisplay(QObject *receiver, std::function<void()> completion)
{
    // Chosen now: the display under the pointer at the request, not when the queue gets to it.
    const int displayNumber = activeDisplayIndex();
    const QString program = m_program;
    QPointer<QObject> weakReceiver(receiver);
    m_queue.start([this, displayNumber, program, weakReceiver,
                   completion = std::move(completion)]() mutable {
        QProcess process;
        process.setProgram(program);
        process.setArguments(
            {QStringLiteral("-c"), QStringLiteral("-D"), QString::number(displayNumber)});
        process.setStandardInputFile(QProcess::nullDevice());
        // The tool's own complaints belong in our standard error, and no pipe of ours may be
        // left open by the clipboard server it starts.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        QString failure;
        if (!process.waitForStarted(-1)) {
            failure =
                QStringLiteral("Tandrel: failed to run screencapture: ") + process.errorString();
        } else {
            process.waitForFinished(-1);
            // A tool killed by a signal never succeeded, whatever its exit code reads.
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                failure = QStringLiteral("Tandrel: screencapture exited with status %1")
                              .arg(process.exitCode());
            }
        }
        // Logging and the completion both happen on the GUI thread, where their state lives.
        QMetaObject::invokeMethod(
            this,
            [this, failure, weakReceiver, completion = std::move(completion)]() mutable {
                finish(failure, weakReceiver.data(), std::move(completion));
            },
            Qt::QueuedConnection);
    });
}

void ScreenCapturer::finish(const QString &failure, QObject *receiver,
                            std::function<void()> completion)
{
    if (!failure.isEmpty()) {
        m_log.log(failure);
        return;
    }
    if (receiver && completion)
        completion();
}
