/*
 * Runs PortalKeySender, which pastes by sending key events through the desktop portal, against a
 * pretend RemoteDesktop portal on a test bus. The fake takes a session through CreateSession,
 * SelectDevices and Start, then records the key events that name it. Tests fix the portal's
 * answers and the stored settings first, create the sender, let it finish probing, and wait out
 * Starting before they judge its state. The restore token ties the two sides together: it is read
 * from Settings, offered to the portal and replaced or dropped according to the answer.
 */
#include "platform/freedesktop/PortalKeySender.h"
#include "AppTestSupport.h"
#include "FakePortalSupport.h"
#include "fake/FakeKeySender.h"
#include "shell/Settings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

using FakePortalSupport::desktopPath;
const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

using Key = QPair<int, uint>; // keysym, 1 pressed / 0 released

// The desktop portal's RemoteDesktop interface as a test controls it: what it offers, how the
// user answers its dialog, and what it was asked to do.
class FakeRemoteDesktopPortal : public QDBusVirtualObject
{
public:
    explicit FakeRemoteDesktopPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    bool offered = true;
    // One bit for each kind, 1 + 2 + 4, so a value of 2 offers a pointer but no keyboard.
    uint deviceTypes = 7; // keyboard, pointer, touchscreen
    // Any code but 0 leaves the results of Start empty, with neither devices nor a token.
    uint startResponse = 0;
    // Uses the same bits as deviceTypes but is set apart from it, so a session can start without
    // the keyboard it was asked for.
    uint grantedDevices = 1;
    QString nextToken = QStringLiteral("token-1");

    // Counts CreateSession calls, and so how often the sender has set out to get access.
    int sessions = 0;
    QString sessionHandle;
    QVariantMap selected; // the options of the last SelectDevices
    QList<Key> keys;
    // Filled in step with keys, so the entries at one index belong to the same event.
    QStringList keySessions; // the session each keysym named
    QStringList closedSessions;

    // The desktop ends the session, as its own controls let the user do.
    void closeSession()
    {
        // The signal comes from the session's own path, so CreateSession must have run: an empty
        // handle is no valid object path.
        m_bus.send(
            QDBusMessage::createSignal(sessionHandle, sessionInterface, QStringLiteral("Closed")));
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            // Properties.Get names the interface first and the property second. value(1) yields an
            // invalid variant when there are fewer arguments, which then simply does not match.
            const bool asked =
                message.arguments().value(1).toString() == QLatin1String("AvailableDeviceTypes");
            // Other properties get the error even while the portal is offered; only the device
            // types are answered.
            m_bus.send(offered && asked
                           ? message.createReply(QVariant::fromValue(QDBusVariant(deviceTypes)))
                           : message.createErrorReply(QDBusError::UnknownInterface,
                                                      QStringLiteral("not offered")));
            return true;
        }
        // Handled before the check of offered, so closing a session works whatever that field
        // says.
        if (message.interface() == sessionInterface) {
            closedSessions << message.path();
            m_bus.send(message.createReply());
            return true;
        }
        if (message.interface() != remoteDesktopInterface || !offered)
            return false;

        const QString member = message.member();
        const QVariantList args = message.arguments();
        // Key events must be taken before the options are read below: their arguments are session,
        // options, keysym and state, so the last one is a number and not the map. They also get a
        // plain reply instead of going through a request.
        if (member == QLatin1String("NotifyKeyboardKeysym")) {
            keySessions << args.at(0).value<QDBusObjectPath>().path();
            keys.append({args.at(2).toInt(), args.at(3).toUInt()});
            m_bus.send(message.createReply());
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        uint response = 0;
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            ++sessions;
            sessionHandle = FakePortalSupport::sessionPath(message, options);
            results.insert(QStringLiteral("session_handle"), sessionHandle);
        } else if (member == QLatin1String("SelectDevices")) {
            // Kept whole, so that a test can also check that an option was left out.
            selected = options;
        } else if (member == QLatin1String("Start")) {
            response = startResponse;
            // A start without the keyboard still answers 0 and hands out a token; only the devices
            // value gives it away.
            if (response == 0) {
                results.insert(QStringLiteral("devices"), grantedDevices);
                results.insert(QStringLiteral("restore_token"), nextToken);
            }
        } else {
            // An unexpected call is turned away instead of being answered with success, so the
            // sender cannot pass by calling something else.
            return false;
        }
        FakePortalSupport::answer(m_bus, message, FakePortalSupport::requestPath(message, options),
                                  response, results);
        return true;
    }

private:
    QDBusConnection m_bus;
};

// The sender under test talks to the fake portal over the fixture's client connection; its
// settings live in a folder of the test's own.
class PortalKeySenderTest : public FakePortalSupport::PortalBusTest<FakeRemoteDesktopPortal>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        // Has to precede the first use of Settings, as it affects only QSettings objects created
        // later. A token in the user's real settings would make the sender start by itself and
        // upset the tests that expect Idle.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        Settings::registerDefaults();
        PortalBusTest::SetUp();
    }

    void TearDown() override
    {
        // The sender works on the client connection, so it is destroyed before the base class
        // takes its own set-up down.
        sender.reset();
        PortalBusTest::TearDown();
    }

    // The sender, once it knows what the portal offers.
    void makeSender(std::unique_ptr<KeySender> fallback = nullptr)
    {
        sender = std::make_unique<PortalKeySender>(std::move(fallback), *clientBus);
        changes = std::make_unique<QSignalSpy>(sender.get(), &KeySender::availabilityChanged);
        // With a kept token the sender may have moved on to Starting by the time this returns, so
        // such tests call waitWhileStarting next.
        processEventsUntil([&] { return sender->state() != PortalKeySender::State::Probing; });
    }

    // Returns at once in any other state, so it also suits cases that stay Idle or Unoffered. It
    // does not check the state reached; that is left to the caller.
    void waitWhileStarting()
    {
        processEventsUntil([&] { return sender->state() != PortalKeySender::State::Starting; });
    }

    QTemporaryDir config;
    std::unique_ptr<PortalKeySender> sender;
    std::unique_ptr<QSignalSpy> changes;
};

using State = PortalKeySender::State;

TEST_F(PortalKeySenderTest, AsksAtTheFirstNeedAndKeepsTheRestoreToken)
{
    makeSender();
    ASSERT_EQ(sender->state(), State::Idle);
    // Offered, but nobody asked yet: not trusted, and nothing to tell the user.
    EXPECT_FALSE(sender->isTrusted());
    EXPECT_TRUE(sender->unavailableReason().isEmpty());
    // What the portal offers is learned from a property read alone, without opening a session.
    EXPECT_EQ(portal->sessions, 0);

    sender->requestAccess();
    EXPECT_FALSE(sender->isTrusted()) << "not while the session is being set up";
    waitWhileStarting();
    ASSERT_EQ(sender->state(), State::Started);
    EXPECT_TRUE(sender->isTrusted());
    EXPECT_TRUE(sender->unavailableReason().isEmpty());
    EXPECT_EQ(portal->sessions, 1);
    // Of the 7 on offer the sender asks for 1, the keyboard, and nothing else. A persist_mode of 2
    // asks the portal to keep the permission until it is revoked, which is what makes a restore
    // token worth storing.
    EXPECT_EQ(portal->selected.value(QStringLiteral("types")).toUInt(), 1u);
    EXPECT_EQ(portal->selected.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    // With no token stored the option is left out entirely, not sent empty.
    EXPECT_FALSE(portal->selected.contains(QStringLiteral("restore_token")));
    EXPECT_EQ(Settings::keyboardRestoreToken(), QStringLiteral("token-1"));
    EXPECT_GE(changes->size(), 2); // Idle, then Started

    // A second request while started asks nothing more.
    sender->requestAccess();
    EXPECT_EQ(sender->state(), State::Started);
    EXPECT_EQ(portal->sessions, 1);
}

// The last two fields name the route by which a paste should get through; both are false when
// there is none.
struct FallbackCase
{
    const char *name;
    bool offered;
    bool fallbackTrusted;
    bool viaPortal;
    bool viaFallback;
};

// Lets gtest show the case's name in a failure; it must share the namespace of the type to be
// found.
void PrintTo(const FallbackCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortalKeySenderFallbackTest : public PortalKeySenderTest,
                                    public ::testing::WithParamInterface<FallbackCase>
{
};

// Under XWayland the portal comes first, since it reaches every window; XTEST (the fallback)
// does the work only where the portal offers no keyboard, and then its answers are the sender's.
TEST_P(PortalKeySenderFallbackTest, TheFallbackWorksOnlyWhereThePortalOffersNoKeyboard)
{
    const FallbackCase &c = GetParam();
    portal->offered = c.offered;
    auto owned = std::make_unique<FakeKeySender>();
    // Taken before the move, because the sender owns the fake afterwards. The pointer is good for
    // as long as the sender lives.
    FakeKeySender *fallback = owned.get();
    // Set before the sender is created, so that the sender finds the fallback in this state from
    // the start.
    fallback->changeAvailability(c.fallbackTrusted, QStringLiteral("no XTEST here"));
    makeSender(std::move(owned));
    sender->requestAccess();
    waitWhileStarting();

    EXPECT_EQ(sender->isTrusted(), c.viaPortal || c.viaFallback);
    // Without a portal the reason depends on the fallback: empty when it can work, as in the
    // second row, and filled when it cannot, as in the third.
    EXPECT_EQ(sender->unavailableReason().isEmpty(), c.viaPortal || c.fallbackTrusted)
        << qPrintable(sender->unavailableReason());
    sender->sendPaste(std::nullopt);
    // Where keys are expected the wait ends at the first one and may be long. Where none are, it
    // has to run to its limit, so that limit is short.
    processEventsUntil([&] { return !portal->keys.isEmpty(); }, c.viaPortal ? 2000 : 100);
    EXPECT_EQ(portal->keys.isEmpty(), !c.viaPortal);
    // Depends on offered, not on viaFallback: without a portal the paste is handed on even to a
    // fallback that reports itself unavailable, so the third row also counts one.
    EXPECT_EQ(fallback->pastes().size(), c.offered ? 0 : 1);
}

// The first row has both routes working and shows that the portal wins over a fallback that could
// do the job.
INSTANTIATE_TEST_SUITE_P(Table, PortalKeySenderFallbackTest,
                         ::testing::Values(FallbackCase{"portal offered", true, true, true, false},
                                           FallbackCase{"no portal", false, true, false, true},
                                           FallbackCase{"no portal and no fallback", false, false,
                                                        false, false}),
                         [](const ::testing::TestParamInfo<FallbackCase> &info) {
                             // Turns the readable name into one gtest accepts, which may hold only
                             // letters, digits and underscores.
                             return QString::fromUtf8(info.param.name)
                                 .replace(QLatin1Char(' '), QLatin1Char('_'))
                                 .toStdString();
                         });

struct StartUpCase
{
    const char *name;
    QString keptToken;
    bool pasteDirectly;
    State expected;
};

void PrintTo(const StartUpCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortalKeySenderStartUpTest : public PortalKeySenderTest,
                                   public ::testing::WithParamInterface<StartUpCase>
{
};

// With a kept token the portal lets us in without a dialog, so the session starts at once; without
// one, or with direct pasting off, nothing is asked until a paste needs it.
TEST_P(PortalKeySenderStartUpTest, StartsAtOnceOnlyWithAKeptTokenWhilePastingIsOn)
{
    const StartUpCase &c = GetParam();
    // Stored before the sender exists, because the sender decides by itself whether to start; this
    // test never calls requestAccess.
    Settings::setKeyboardRestoreToken(c.keptToken);
    Settings::setPasteDirectly(c.pasteDirectly);
    // Differs from the kept token, so finding token-2 in Settings proves that the old one was
    // replaced.
    portal->nextToken = QStringLiteral("token-2");
    makeSender();
    waitWhileStarting();
    EXPECT_EQ(sender->state(), c.expected);
    if (c.expected == State::Started) {
        // The kept token goes out with SelectDevices and its successor comes back with Start; the
        // sender has to store the new one for its next run.
        EXPECT_EQ(portal->selected.value(QStringLiteral("restore_token")).toString(), c.keptToken);
        EXPECT_EQ(Settings::keyboardRestoreToken(), QStringLiteral("token-2"));
    } else {
        // With no session opened the token has not been used, so it must still be stored
        // unchanged.
        EXPECT_EQ(portal->sessions, 0);
        EXPECT_EQ(Settings::keyboardRestoreToken(), c.keptToken);
    }
}

// Only the row with both a token and direct pasting starts; each of the others lacks one of the
// two and stays Idle.
INSTANTIATE_TEST_SUITE_P(
    Table, PortalKeySenderStartUpTest,
    ::testing::Values(StartUpCase{"kept token", QStringLiteral("kept"), true, State::Started},
                      StartUpCase{"no token", QString(), true, State::Idle},
                      StartUpCase{"pasting off", QStringLiteral("kept"), false, State::Idle}),
    [](const ::testing::TestParamInfo<StartUpCase> &info) {
        return QString::fromUtf8(info.param.name)
            .replace(QLatin1Char(' '), QLatin1Char('_'))
            .toStdString();
    });

struct KeysCase
{
    const char *name;
    // Without a value the window in front is unknown, and the ordinary paste key is expected.
    std::optional<AppWindow> target;
    QList<Key> expected;
};

void PrintTo(const KeysCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortalKeySenderKeysTest : public PortalKeySenderTest,
                                public ::testing::WithParamInterface<KeysCase>
{
};

TEST_P(PortalKeySenderKeysTest, SendsThePasteKeyOfTheWindowInFront)
{
    const KeysCase &c = GetParam();
    makeSender();
    sender->requestAccess();
    waitWhileStarting();
    // Stops here when access failed, since no key would arrive and the checks below would only
    // blur the cause.
    ASSERT_TRUE(sender->isTrusted());

    sender->sendPaste(c.target);
    // With >= surplus keys end the wait as well, and the comparison then shows them.
    processEventsUntil([&] { return portal->keys.size() >= c.expected.size(); });
    EXPECT_EQ(portal->keys, c.expected);
    // Expects the current session's handle once for each key event: four times for the editor, six
    // for the terminal.
    EXPECT_EQ(portal->keySessions, QStringList(c.expected.size(), portal->sessionHandle));
}

const Key ctrlDown{XKB_KEY_Control_L, 1}, ctrlUp{XKB_KEY_Control_L, 0};
const Key shiftDown{XKB_KEY_Shift_L, 1}, shiftUp{XKB_KEY_Shift_L, 0};
const Key vDown{XKB_KEY_v, 1}, vUp{XKB_KEY_v, 0};

// Terminals commonly paste with Ctrl+Shift+V, so that row adds Shift. Order matters in each row:
// modifiers go down before V and come up after it, in reverse, so that V arrives as part of the
// combination and no modifier stays held.
INSTANTIATE_TEST_SUITE_P(
    Table, PortalKeySenderKeysTest,
    ::testing::Values(KeysCase{"editor",
                               AppWindow{0, QStringLiteral("Editor"),
                                         QStringLiteral("org.example.editor"),
                                         QStringLiteral("org.example.editor")},
                               {ctrlDown, vDown, vUp, ctrlUp}},
                      KeysCase{"terminal",
                               AppWindow{0, QStringLiteral("foot"), QStringLiteral("foot"),
                                         QStringLiteral("foot")},
                               {ctrlDown, shiftDown, vDown, vUp, shiftUp, ctrlUp}},
                      KeysCase{"window unknown", std::nullopt, {ctrlDown, vDown, vUp, ctrlUp}}),
    [](const ::testing::TestParamInfo<KeysCase> &info) {
        return QString::fromUtf8(info.param.name)
            .replace(QLatin1Char(' '), QLatin1Char('_'))
            .toStdString();
    });

// One way of losing the portal: the fields up to closedAfterStart set the scene, the last two give
// the state and the stored token it must end with.
struct UnavailableCase
{
    const char *name;
    bool offered;
    uint deviceTypes;
    uint startResponse;
    uint grantedDevices;
    bool closedAfterStart;
    State expected;
    QString tokenAfter;
};

void PrintTo(const UnavailableCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortalKeySenderUnavailableTest : public PortalKeySenderTest,
                                       public ::testing::WithParamInterface<UnavailableCase>
{
};

// Every way the portal can fail us leaves direct pasting off with a reason for the user, sends
// nothing, and drops a kept token that no longer lets us in.
TEST_P(PortalKeySenderUnavailableTest, DirectPastingIsOffWithAReason)
{
    const UnavailableCase &c = GetParam();
    portal->offered = c.offered;
    portal->deviceTypes = c.deviceTypes;
    portal->startResponse = c.startResponse;
    portal->grantedDevices = c.grantedDevices;
    // The kept token makes the sender start without being asked, and gives the test something to
    // see kept or dropped.
    Settings::setKeyboardRestoreToken(QStringLiteral("kept"));
    makeSender();
    waitWhileStarting();
    if (c.closedAfterStart) {
        // Closing needs a running session; without this check a failed start could pass for a
        // closed one.
        ASSERT_EQ(sender->state(), State::Started);
        portal->closeSession();
        processEventsUntil([&] { return sender->state() != State::Started; });
    }

    EXPECT_EQ(sender->state(), c.expected);
    EXPECT_FALSE(sender->isTrusted());
    EXPECT_FALSE(sender->unavailableReason().isEmpty());
    // Whoever shows the availability learns of the change only through this signal, so a silent
    // loss would not do.
    EXPECT_FALSE(changes->isEmpty());
    EXPECT_EQ(Settings::keyboardRestoreToken(), c.tokenAfter);
    // Asking again within this run changes nothing: the user is not asked twice.
    const int sessions = portal->sessions;
    sender->requestAccess();
    EXPECT_EQ(sender->state(), c.expected);
    EXPECT_EQ(portal->sessions, sessions);
    sender->sendPaste(std::nullopt);
    // The condition is never true, so events are processed for the full time and a key sent by
    // mistake can arrive before the check for none.
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(portal->keys.isEmpty());
}

// A token survives only where it was never tried: with no portal, or with device types of 2, which
// lack the keyboard bit. Start answering 1 means Refused and 2 means Failed. Answering 0 while
// granting only 2 also counts as Refused, because the keyboard is not among the devices. The last
// row starts properly and loses its session afterwards.
INSTANTIATE_TEST_SUITE_P(
    Table, PortalKeySenderUnavailableTest,
    ::testing::Values(
        UnavailableCase{"no portal", false, 7, 0, 1, false, State::Unoffered, "kept"},
        UnavailableCase{"no keyboard", true, 2, 0, 2, false, State::Unoffered, "kept"},
        UnavailableCase{"user refused", true, 7, 1, 1, false, State::Refused, ""},
        UnavailableCase{"keyboard not granted", true, 7, 0, 2, false, State::Refused, ""},
        UnavailableCase{"portal failed", true, 7, 2, 1, false, State::Failed, ""},
        UnavailableCase{"closed by the desktop", true, 7, 0, 1, true, State::Closed, ""}),
    [](const ::testing::TestParamInfo<UnavailableCase> &info) {
        return QString::fromUtf8(info.param.name)
            .replace(QLatin1Char(' '), QLatin1Char('_'))
            .toStdString();
    });

} // namespace
