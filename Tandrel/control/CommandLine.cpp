/*
 * Turns one command line into a request to the running instance over the session bus, and the
 * answer into output and an exit status. run() settles help, version and usage errors first, so
 * those need no bus, then checks the command against a table and sends it through a proxy.
 * Commands that act on an entry go through resolveEntry(), which makes an extra List call when the
 * entry is given by number. The helpers print their own messages and return the status, so run()
 * can return their result directly. Replies are waited for synchronously, up to a fixed timeout.
 */
#include "control/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <map>

#include "TandrelProxy.h"
#include "control/ControlNames.h"

namespace CommandLine {
namespace {

using EntryList = QList<QVariantMap>;

// How long a command waits for the running instance: it answers from its event loop.
constexpr int callTimeoutMs = 10000;

const QString commandHelp = QStringLiteral(
    "Clipboard history for the Linux desktop. Without a command, starts Tandrel, or opens the\n"
    "popup of the Tandrel already running. The commands talk to the running Tandrel:\n"
    "\n"
    "  toggle             open the popup, or close it when it is open\n"
    "  show               open the popup\n"
    "  capture            capture the display under the pointer into the history\n"
    "  list               the history, one entry a line: number, id, kind, pin letter\n"
    "                     (- when not pinned) and preview, separated by tabs\n"
    "  search QUERY       the entries matching QUERY, numbered as in list\n"
    "  copy ID|N          put an entry on the clipboard (N: its number in list)\n"
    "  pin ID|N           pin an entry\n"
    "  unpin ID|N         unpin an entry\n"
    "  delete ID|N        delete an entry\n"
    "  clear-unpinned     delete every entry that is not pinned\n"
    "  quit               save the history and end Tandrel\n"
    "\n"
    "Exit status: 0 done, 1 Tandrel is not running or the entry does not exist, 2 usage error.");

// Writes by byte count rather than up to a terminating null, and flushes so that output on the two
// streams keeps the order of the calls.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int error(const QString &message, int status = failure)
{
    print(stderr, QStringLiteral("tandrel: ") + message + QLatin1Char('\n'));
    return status;
}

// The bus's answer in words a user can act on.
int callFailed(const QDBusError &error)
{
    // The parameter hides the function of the same name, hence the qualified CommandLine::error
    // calls. Each branch leaves the default status, so a failed call ends in 1.
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return CommandLine::error(
            QStringLiteral("Tandrel is not running (start it with: tandrel)"));
    case QDBusError::NoReply:
    case QDBusError::Timeout:
        return CommandLine::error(QStringLiteral("Tandrel did not answer"));
    default:
        // NoSuchEntry and the rest carry a readable message.
        return CommandLine::error(error.message());
    }
}

// One line per entry, tab-separated: number, id, kind, pin letter ("-": not pinned; "*": pinned
// without a letter), preview.
QString entryLine(const QVariantMap &entry)
{
    QString pin = QStringLiteral("-");
    if (entry.value(QStringLiteral("pinned")).toBool()) {
        pin = entry.value(QStringLiteral("letter")).toString();
        if (pin.isEmpty())
            pin = QStringLiteral("*");
    }
    return QStringList{entry.value(QStringLiteral("position")).toString(),
                       entry.value(QStringLiteral("id")).toString(),
                       entry.value(QStringLiteral("kind")).toString(), pin,
                       entry.value(QStringLiteral("preview")).toString()}
               .join(QLatin1Char('\t')) +
           QLatin1Char('\n');
}

int printEntries(const EntryList &entries, bool json)
{
    // JSON passes on every key the instance sent, such as createdAt, while the plain form has five
    // fixed columns. No entries gives an empty array in JSON and no output at all in plain form,
    // and both count as success.
    if (json) {
        QJsonArray array;
        for (const QVariantMap &entry : entries)
            array.append(QJsonObject::fromVariantMap(entry));
        print(stdout, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
        return success;
    }
    QString out;
    for (const QVariantMap &entry : entries)
        out += entryLine(entry);
    print(stdout, out);
    return success;
}

// Turns "ID|N" into an id: a number is the entry's place in list; anything else is an id, which
// the running instance checks.
std::optional<QString> resolveEntry(TandrelProxy &proxy, const QString &argument, int &status)
{
    // Only digits make a number, so "3a" is passed on as an id, which the instance then refuses as
    // unknown.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    if (!number.match(argument).hasMatch())
        return argument;
    QDBusPendingReply<EntryList> reply = proxy.List();
    reply.waitForFinished();
    if (reply.isError()) {
        status = callFailed(reply.error());
        return std::nullopt;
    }
    const EntryList entries = reply.value();
    bool ok = false;
    // Places count from 1 and the list from 0: with 5 entries, "5" gives at(4), while "0" and "6"
    // are refused. Digits too long for 64 bits clear ok and get the same message.
    const qsizetype n = argument.toLongLong(&ok);
    if (!ok || n < 1 || n > entries.size()) {
        status = error(QStringLiteral("no entry number %1: the history has %2 entries")
                           .arg(argument)
                           .arg(entries.size()));
        return std::nullopt;
    }
    // The id, not the number, goes into the later call, so the command hits this entry even if a
    // new copy shifts the places in between.
    return entries.at(n - 1).value(QStringLiteral("id")).toString();
}

int finish(QDBusPendingCall call)
{
    call.waitForFinished();
    return call.isError() ? callFailed(call.error()) : success;
}

// Quits the instance and returns once its bus name is gone, that is once it has saved and ended.
int quit(TandrelProxy &proxy)
{
    QDBusConnection bus = proxy.connection();
    // Watching begins before Quit is sent, so an instance that ends quickly cannot drop its name
    // unnoticed.
    QDBusServiceWatcher watcher(ControlNames::service, bus,
                                QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    // The limit runs from before the Quit call: if the reply takes 4 seconds, about 6 remain for
    // the name to go. Having loop as context cancels the timer when this function returns.
    QTimer::singleShot(callTimeoutMs, &loop, [&loop] { loop.exit(1); });
    if (const int status = finish(proxy.Quit()); status != success)
        return status;
    // A name already gone needs no wait. Otherwise the loop ends with 0 through quit() when the
    // name is released, or with 1 from the timer, which is reported as a failure.
    if (bus.interface()->isServiceRegistered(ControlNames::service).value() && loop.exec() != 0)
        return error(QStringLiteral("Tandrel did not end"));
    return success;
}

} // namespace

int run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(commandHelp);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("list, search: print the entries as JSON."));
    const QCommandLineOption pasteOption(
        QStringLiteral("paste"),
        QStringLiteral("copy: also paste the entry into the window in front."));
    parser.addOption(jsonOption);
    parser.addOption(pasteOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("What to do (see above)."),
                                 QStringLiteral("[command [argument]]"));

    // parse() is used rather than process(), which would print and exit by itself. An unknown
    // option wins over --help: both together end in usageError.
    if (!parser.parse(arguments))
        return error(parser.errorText() + QStringLiteral(" (see tandrel --help)"), usageError);
    if (parser.isSet(helpOption)) {
        print(stdout, parser.helpText());
        return success;
    }
    if (parser.isSet(versionOption)) {
        print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                          QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return success;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return error(QStringLiteral("no command given (see tandrel --help)"), usageError);
    const QString &command = positional.first();
    const QStringList rest = positional.mid(1);

    struct Command
    {
        int arguments; // how many must follow the command
        bool takesJson = false;
        bool takesPaste = false;
    };
    // The values fill the fields in order and omitted ones stay false: {1, false, true} for copy
    // means one argument, no --json, --paste allowed. A command added here also needs its own
    // branch below.
    static const std::map<QString, Command> commands{
        {QStringLiteral("toggle"), {0}},       {QStringLiteral("show"), {0}},
        {QStringLiteral("capture"), {0}},      {QStringLiteral("list"), {0, true}},
        {QStringLiteral("search"), {1, true}}, {QStringLiteral("copy"), {1, false, true}},
        {QStringLiteral("pin"), {1}},          {QStringLiteral("unpin"), {1}},
        {QStringLiteral("delete"), {1}},       {QStringLiteral("clear-unpinned"), {0}},
        {QStringLiteral("quit"), {0}},
    };
    const auto found = commands.find(command);
    if (found == commands.end())
        return error(QStringLiteral("unknown command \"%1\" (see tandrel --help)").arg(command),
                     usageError);
    const Command &definition = found->second;
    // The count must match exactly: a query of two words has to be quoted, since "search foo bar"
    // leaves two arguments.
    if (rest.size() != definition.arguments)
        return error(
            definition.arguments == 0
                ? QStringLiteral("%1 takes no argument").arg(command)
                : QStringLiteral("%1 needs one argument (see tandrel --help)").arg(command),
            usageError);
    if ((parser.isSet(jsonOption) && !definition.takesJson) ||
        (parser.isSet(pasteOption) && !definition.takesPaste))
        return error(QStringLiteral("%1 does not take that option").arg(command), usageError);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return error(QStringLiteral("no D-Bus session bus: ") + bus.lastError().message());
    // Replies of List and Search hold this type, which QtDBus can unpack only once it is
    // registered, so this comes before the first call.
    qDBusRegisterMetaType<EntryList>();
    TandrelProxy proxy(ControlNames::service, ControlNames::path, bus);
    proxy.setTimeout(callTimeoutMs);

    const bool json = parser.isSet(jsonOption);
    if (command == QLatin1String("list") || command == QLatin1String("search")) {
        QDBusPendingReply<EntryList> reply =
            command == QLatin1String("list") ? proxy.List() : proxy.Search(rest.first());
        reply.waitForFinished();
        return reply.isError() ? callFailed(reply.error()) : printEntries(reply.value(), json);
    }
    if (command == QLatin1String("toggle"))
        return finish(proxy.Toggle());
    if (command == QLatin1String("show"))
        return finish(proxy.Show());
    if (command == QLatin1String("capture"))
        return finish(proxy.Capture());
    if (command == QLatin1String("clear-unpinned"))
        return finish(proxy.ClearUnpinned());
    if (command == QLatin1String("quit"))
        return quit(proxy);

    int status = success;
    // The commands left at this point all take an entry. On failure the message has been printed
    // and status set, so it only remains to return it.
    const std::optional<QString> id = resolveEntry(proxy, rest.first(), status);
    if (!id)
        return status;
    if (command == QLatin1String("copy"))
        return finish(proxy.Copy(*id, parser.isSet(pasteOption)));
    if (command == QLatin1String("pin"))
        return finish(proxy.Pin(*id));
    if (command == QLatin1String("unpin"))
        return finish(proxy.Unpin(*id));
    // delete has no test of its own and is what remains of the table, so another one-argument
    // command without a branch above would end up deleting its entry.
    return finish(proxy.Delete(*id));
}

bool showRunningInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    TandrelProxy proxy(ControlNames::service, ControlNames::path, bus);
    proxy.setTimeout(callTimeoutMs);
    // No owner of the name and no reply within the timeout both give false, as a missing bus does
    // above, and nothing is printed: the caller decides what follows.
    QDBusPendingReply<> reply = proxy.Show();
    reply.waitForFinished();
    return !reply.isError();
}

} // namespace CommandLine
