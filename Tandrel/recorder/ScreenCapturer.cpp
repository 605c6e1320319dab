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
    m_process.setProgram(m_program);
    m_process.setStandardInputFile(QProcess::nullDevice());
    // The tool's own complaints belong in our standard error, and no pipe of ours may be left
    // open by the clipboard server it starts.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(QStringLiteral("Tandrel: failed to run screencapture: ") +
                   m_process.errorString());
    });
    connect(
        &m_process, &QProcess::finished, this,
        [this](int exitCode, QProcess::ExitStatus exitStatus) {
            // A tool killed by a signal never succeeded, whatever its exit code reads.
            if (exitStatus != QProcess::NormalExit || exitCode != 0)
                finish(
                    QStringLiteral("Tandrel: screencapture exited with status %1").arg(exitCode));
            else
                finish(QString());
        });
}

// A capture under way at quit still reaches the clipboard.
ScreenCapturer::~ScreenCapturer()
{
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(-1);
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
    // Wayland tells no program where the pointer is; the tool asks the compositor what it can.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return 0;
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
    // Chosen now: the display under the pointer at the request, not when its turn comes.
    m_waiting.enqueue({activeDisplayIndex(), receiver, std::move(completion)});
    if (!m_running)
        startNext();
}

void ScreenCapturer::startNext()
{
    if (m_running || m_waiting.isEmpty())
        return;
    m_running = m_waiting.dequeue();
    m_process.setArguments(
        {QStringLiteral("-c"), QStringLiteral("-D"), QString::number(m_running->displayNumber)});
    m_process.start();
}

void ScreenCapturer::finish(const QString &failure)
{
    if (!m_running)
        return;
    const Request request = *std::exchange(m_running, std::nullopt);
    if (!failure.isEmpty())
        m_log.log(failure);
    else if (request.receiver && request.completion)
        request.completion();
    // Later, so that QProcess has finished its own bookkeeping of the last run.
    QMetaObject::invokeMethod(this, &ScreenCapturer::startNext, Qt::QueuedConnection);
}
