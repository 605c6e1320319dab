/*
 * Runs PortalHotKeyBackend against a pretend GlobalShortcuts portal on a test bus.
 * FakeShortcutsPortal takes the backend's D-Bus calls, records sessions and bindings, and answers
 * as its public fields tell it to. The fixture hands the backend the client connection and spies
 * on its refused and pressed signals. Results arrive through the event loop, so a test sets up the
 * portal, creates the backend, grabs keys and then processes events until a counter or spy shows
 * the outcome. The notation of triggers is checked without a bus.
 */
#include "platform/wayland/PortalHotKeyBackend.h"
#include "AppTestSupport.h"
#include "FakePortalSupport.h"
#include "platform/freedesktop/Portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using FakePortalSupport::desktopPath;
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The desktop portal's GlobalShortcuts interface as a test controls it: it records what is bound
// and answers every binding with a chosen response code.
class FakeShortcutsPortal : public QDBusVirtualObject
{
public:
    explicit FakeShortcutsPortal(QDBusConnection bus) : m_bus(std::move(bus))
    {
        // QtDBus can send a custom type inside a QVariant only once its marshalling is registered,
        // and the BindShortcuts answer carries a list of shortcuts that way.
        qDBusRegisterMetaType<Portal::Shortcut>();
        qDBusRegisterMetaType<QList<Portal::Shortcut>>();
    }

    // When false, property reads get an error and GlobalShortcuts calls are left unhandled, so the
    // interface looks absent although the object still answers.
    bool offered = true;
    // Applies to BindShortcuts alone; CreateSession still answers 0, so a refusal comes at the
    // binding and not before.
    uint bindResponse = 0;
    // Ids the portal leaves out of a successful BindShortcuts answer.
    QStringList withheld;

    // What the latest BindShortcuts asked for, withheld ids included; each call replaces it.
    QList<Portal::Shortcut> bound;
    QString sessionHandle;
    QStringList closedSessions;
    int bindings = 0;

    // The session is a parameter, and is not checked, so that a test can also send activations for
    // a foreign or already closed session.
    void activate(const QString &session, const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(desktopPath, shortcutsInterface,
                                                         QStringLiteral("Activated"));
        // The C++ types decide the D-Bus signature: object path, string, 64-bit unsigned number,
        // map. A plain string for the session or an int for the time would make it a different
        // signal.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0)
               << QVariantMap();
        m_bus.send(signal);
    }

    QString introspect(const QString &) const override { return {}; }

    // True means the message was dealt with and answered here; on false QtDBus replies with an
    // error itself.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            // The arguments are not looked at: whichever property is asked for, the answer is the
            // number 1 in a variant.
            m_bus.send(offered ? message.createReply(QVariant::fromValue(QDBusVariant(uint(1))))
                               : message.createErrorReply(QDBusError::UnknownInterface,
                                                          QStringLiteral("not offered")));
            return true;
        }
        // A session is addressed by its own object path, so the path tells which one is being
        // closed. This comes before the check of offered and works whatever that says.
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
            closedSessions << message.path();
            m_bus.send(message.createReply());
            return true;
        }
        if (message.interface() != shortcutsInterface || !offered)
            return false;

        const QVariantList args = message.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        uint response = 0;
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            sessionHandle = FakePortalSupport::sessionPath(message, options);
            // Sent as a string here, while activate wraps the same value in an object path.
            results.insert(QStringLiteral("session_handle"), sessionHandle);
        } else if (member == QLatin1String("BindShortcuts")) {
            ++bindings;
            bound = qdbus_cast<QList<Portal::Shortcut>>(args.at(1));
            QList<Portal::Shortcut> granted;
            // With ids 1 and 2 bound and "2" withheld, the answer lists only 1 while the response
            // code can still be 0.
            for (const Portal::Shortcut &s : std::as_const(bound)) {
                if (!withheld.contains(s.id))
                    granted.append(s);
            }
            response = bindResponse;
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(granted));
        }
        // A member that matched neither branch also ends here, and is answered with code 0 and
        // empty results.
        FakePortalSupport::answer(m_bus, message, FakePortalSupport::requestPath(message, options),
                                  response, results);
        return true;
    }

private:
    QDBusConnection m_bus;
};

// The backend under test talks to the fake portal over the fixture's client connection.
class PortalHotKeyBackendTest : public FakePortalSupport::PortalBusTest<FakeShortcutsPortal>
{
protected:
    void TearDown() override
    {
        // The backend was given the client connection, so it goes before the base class takes its
        // own set-up down.
        backend.reset();
        PortalBusTest::TearDown();
    }

    void makeBackend()
    {
        // Only id 1 has a description, although grabBoth also grabs id 2. The spies are attached
        // before any grab, so they catch what the grabs lead to.
        backend = std::make_unique<PortalHotKeyBackend>(
            QMap<quint32, QString>{{1, QStringLiteral("Open the clipboard history")}}, *clientBus);
        refusals = std::make_unique<QSignalSpy>(backend.get(), &HotKeyBackend::refused);
        presses = std::make_unique<QSignalSpy>(backend.get(), &HotKeyBackend::pressed);
    }

    // A result of 0 says only that the request was taken up. The portal's verdict comes later, and
    // a refusal then arrives through the refused signal.
    void grabBoth()
    {
        EXPECT_EQ(backend->grab(1, Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier), 0);
        EXPECT_EQ(
            backend->grab(2, Qt::Key_3, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier), 0);
    }

    std::unique_ptr<PortalHotKeyBackend> backend;
    std::unique_ptr<QSignalSpy> refusals;
    std::unique_ptr<QSignalSpy> presses;
};

TEST_F(PortalHotKeyBackendTest, BindsBothKeysInOneSessionAndReportsTheirActivation)
{
    makeBackend();
    grabBoth();
    // Both grabs are made before events are processed, so the first binding is expected to hold
    // the two keys together.
    processEventsUntil([&] { return portal->bindings == 1 && !portal->sessionHandle.isEmpty(); });
    ASSERT_EQ(portal->bound.size(), 2);
    EXPECT_EQ(portal->bound.at(0).id, QStringLiteral("1"));
    // Modifiers come in a fixed order, Qt's Meta is written LOGO and the letter is in lower case:
    // Meta+Shift+C gives SHIFT+LOGO+c.
    EXPECT_EQ(portal->bound.at(0).options.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("SHIFT+LOGO+c"));
    EXPECT_EQ(portal->bound.at(0).options.value(QStringLiteral("description")).toString(),
              QStringLiteral("Open the clipboard history"));
    EXPECT_EQ(portal->bound.at(1).options.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("ALT+SHIFT+LOGO+3"));

    // Activation of another session's shortcut is not ours.
    portal->activate(QStringLiteral("/org/freedesktop/portal/desktop/session/x/other"),
                     QStringLiteral("2"));
    portal->activate(portal->sessionHandle, QStringLiteral("2"));
    processEventsUntil([&] { return !presses->isEmpty(); });
    // The foreign signal left first on the same connection, so it has arrived before the second
    // one. Exactly one press therefore shows that it was ignored.
    ASSERT_EQ(presses->size(), 1);
    EXPECT_EQ(presses->at(0).at(0).toUInt(), 2u);
    EXPECT_TRUE(refusals->isEmpty());
}

TEST_F(PortalHotKeyBackendTest, ChangingAKeyBindsTheWholeSetAgainInANewSession)
{
    makeBackend();
    grabBoth();
    processEventsUntil([&] { return portal->bindings == 1; });
    // Copied now, because the next CreateSession overwrites sessionHandle.
    const QString first = portal->sessionHandle;
    backend->ungrab(2);
    processEventsUntil([&] { return portal->bindings == 2; });
    ASSERT_EQ(portal->bound.size(), 1);
    EXPECT_EQ(portal->bound.at(0).id, QStringLiteral("1"));
    EXPECT_NE(portal->sessionHandle, first);
    // The close of the old session is a call of its own and may arrive after the new binding,
    // hence a second wait.
    processEventsUntil([&] { return portal->closedSessions.contains(first); });
    EXPECT_EQ(portal->closedSessions, QStringList{first});

    // The old session's signal goes first, so the single press counted below must come from the
    // new session.
    portal->activate(first, QStringLiteral("1"));
    portal->activate(portal->sessionHandle, QStringLiteral("1"));
    processEventsUntil([&] { return !presses->isEmpty(); });
    ASSERT_EQ(presses->size(), 1);
}

struct RefusalCase
{
    const char *name;
    bool offered;
    uint bindResponse;
    QStringList withheld;
    // Pairs of key id and status, in the order in which the refusals are to be reported.
    QList<QPair<quint32, int>> expected;
};

// Found by argument-dependent lookup, so it has to share the namespace of RefusalCase; without it
// gtest prints the parameter as raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortalRefusalTest : public PortalHotKeyBackendTest,
                          public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(PortalRefusalTest, RefusedKeysAreReportedWithTheirStatus)
{
    const RefusalCase &c = GetParam();
    // Set before the backend exists, so that its very first question already meets these
    // conditions.
    portal->offered = c.offered;
    portal->bindResponse = c.bindResponse;
    portal->withheld = c.withheld;
    makeBackend();
    grabBoth();
    // With >= a surplus refusal ends the wait too, and then shows up in the comparison.
    processEventsUntil([&] { return refusals->size() >= c.expected.size(); });
    QList<QPair<quint32, int>> got;
    for (const QList<QVariant> &r : std::as_const(*refusals))
        got.append({r.at(0).toUInt(), r.at(1).toInt()});
    EXPECT_EQ(got, c.expected);
    if (!c.offered) {
        // Once the portal is known to be missing, a new grab is refused at once.
        EXPECT_EQ(backend->grab(1, Qt::Key_V, Qt::MetaModifier), PortalHotKeyBackend::NoPortal);
    }
}

// A response code of 1 is passed on as the status of both keys. In the last row the binding
// succeeds, so key 1 is not reported and only the key left out gets NotAssigned.
INSTANTIATE_TEST_SUITE_P(Table, PortalRefusalTest,
                         ::testing::Values(RefusalCase{"no portal",
                                                       false,
                                                       0,
                                                       {},
                                                       {{1, PortalHotKeyBackend::NoPortal},
                                                        {2, PortalHotKeyBackend::NoPortal}}},
                                           RefusalCase{
                                               "user cancelled", true, 1, {}, {{1, 1}, {2, 1}}},
                                           RefusalCase{"one left out",
                                                       true,
                                                       0,
                                                       {QStringLiteral("2")},
                                                       {{2, PortalHotKeyBackend::NotAssigned}}}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                             // Gtest allows only letters, digits and underscores in test names, so
                             // "no portal" becomes no_portal.
                             return QString::fromUtf8(info.param.name)
                                 .replace(QLatin1Char(' '), QLatin1Char('_'))
                                 .toStdString();
                         });

// Covers the edges of the notation: a function key keeps its name, and a key without modifiers
// gets no prefix or plus sign.
TEST(PortalTrigger, NamesKeysInThePortalsNotation)
{
    EXPECT_EQ(PortalHotKeyBackend::trigger(Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier),
              QStringLiteral("SHIFT+LOGO+c"));
    EXPECT_EQ(PortalHotKeyBackend::trigger(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier),
              QStringLiteral("CTRL+ALT+F5"));
    EXPECT_EQ(PortalHotKeyBackend::trigger(Qt::Key_3, Qt::NoModifier), QStringLiteral("3"));
}

} // namespace
