/*
 * Starts the program at login through a desktop entry in the user's autostart directory. That file
 * is the only record of the setting: isEnabled() parses it on each call, and setEnabled() writes
 * or removes it, with execValue() escaping the program's path for the Exec line.
 */
#include "XdgLoginItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

XdgLoginItems::XdgLoginItems(const QString &executable)
    : m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable)
{
}

QString XdgLoginItems::entryPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/tandrel.desktop");
}

bool XdgLoginItems::canChange() const
{
    return !m_executable.isEmpty() && QFileInfo(m_executable).isAbsolute() &&
           QFileInfo::exists(m_executable);
}

bool XdgLoginItems::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys of the main group count; a Hidden key in another group is passed over.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0)
            continue;
        // The first Hidden key decides, and true turns the entry off although the file exists.
        // Without such a key the entry is enabled.
        if (line.left(equals).trimmed() == QLatin1String("Hidden"))
            return line.mid(equals + 1).trimmed() != QLatin1String("true");
    }
    return true;
}

// A line break would end the Exec line, so such a path has no value. A percent sign is doubled
// because it starts a field code, but needs no quotes: /opt/50% becomes /opt/50%%. A dollar sign
// needs both quotes and two backslashes: /opt/a$b becomes "/opt/a\\$b".
std::optional<QString> XdgLoginItems::execValue(const QString &path)
{
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return std::nullopt;
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar ch : path)
        needsQuotes = needsQuotes || reserved.contains(ch);
    QString value;
    for (const QChar ch : path) {
        if (ch == QLatin1Char('%')) {
            value += QStringLiteral("%%");
        } else if (needsQuotes &&
                   (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$'))) {
            // A backslash for the quoting rule, itself escaped for the string value.
            value += QStringLiteral("\\\\") + ch;
        } else if (ch == QLatin1Char('\\')) {
            // Escaped once for the quoting rule and once more for the string value.
            value += QStringLiteral("\\\\\\\\");
        } else {
            value += ch;
        }
    }
    return needsQuotes ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

std::optional<QString> XdgLoginItems::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        // A file that is already absent counts as success. This branch precedes canChange(), so
        // the entry can be removed even when the program's path is unknown.
        if (QFile::exists(path) && !QFile::remove(path))
            return QStringLiteral("could not remove %1").arg(path);
        return std::nullopt;
    }
    if (!canChange())
        return QStringLiteral("the program's own path is unknown");
    const std::optional<QString> exec = execValue(m_executable);
    if (!exec)
        return QStringLiteral("the program's path cannot be written in %1").arg(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("could not create %1").arg(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file that replaces the entry at commit(), so a failure
    // leaves the old entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The whole file is replaced, which also drops a Hidden line that had turned the entry off.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tandrel\n"
                                         "Comment=Clipboard history\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec);
    file.write(entry.toUtf8());
    // Also reports a failed write() above, whose result is therefore not checked there.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
