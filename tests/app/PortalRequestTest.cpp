/*
 * Calls a portal method through PortalRequest and checks that the caller gets one report,
 * whichever way the portal answers. A fake Screenshot portal replies in the order the test picks
 * and keeps the options it received. The fixture makes the call, collects what the answered and
 * failed signals deliver, and runs the event loop until the request object is destroyed. The
 * answer mode has to be set before the call, and the portal's options are read after it.
 */
#include "platform/freedesktop/PortalRequest.h"
#include "AppTestSupport.h"
#include "FakePortalSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

// A screenshot portal whose way of answering the test chooses.
class FakeScreenshotPortal : public QDBusVirtualObject
{
public:
    enum class Answer {
        OnTheTokensPath, // as today's portals do
        OnAPathOfItsOwn, // an older portal: the reply names another request object
        BeforeTheReply,  // the answer on the token's path comes first
    };

    explicit FakeScreenshotPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    Answer answer = Answer::OnTheTokensPath;
    QVariantMap options; // of the last call

    QString introspect(const QString &) const override { return {}; }

    // Returning false tells Qt the message was not handled, and Qt then sends an error reply. The
    // failure test gets its error this way.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() != screenshotInterface ||
            message.member() != QLatin1String("Screenshot"))
            return false;
        // The options are the last argument of Screenshot and arrive still marshalled, hence the
        // cast. The path of the request object is worked out from them and the message.
        options = qdbus_cast<QVariantMap>(message.arguments().last());
        const QString tokenPath = FakePortalSupport::requestPath(message, options);
        const QVariantMap results{{QStringLiteral("uri"), QStringLiteral("file:///tmp/shot.png")}};
        switch (answer) {
        case Answer::OnTheTokensPath:
            FakePortalSupport::answer(m_bus, message, tokenPath, 0, results);
            break;
        case Answer::OnAPathOfItsOwn: {
            // The user answers a moment later, as with a dialog: the caller can only start
            // listening there once the reply has named the path.
            const QString own = QStringLiteral("/org/freedesktop/portal/desktop/request/old/1");
            m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(own))));
            // The lambda holds copies of the connection, path and results, because it runs 200 ms
            // later, when this handler's locals are gone.
            QTimer::singleShot(200, [bus = m_bus, own, results]() mutable {
                QDBusMessage signal = QDBusMessage::createSignal(
                    own, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"));
                // The response code must be unsigned: a plain 0 would be marshalled as a signed
                // int and change the signal's signature.
                signal << 0u << results;
                bus.send(signal);
            });
            break;
        }
        case Answer::BeforeTheReply: {
            QDBusMessage signal = QDBusMessage::createSignal(
                tokenPath, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            signal << 0u << results;
            // Messages from one connection keep their order, so the caller sees the signal before
            // the reply. A caller that began listening after the reply would miss it.
            m_bus.send(signal);
            m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(tokenPath))));
            break;
        }
        }
        return true;
    }

private:
    QDBusConnection m_bus;
};

class PortalRequestTest : public FakePortalSupport::PortalBusTest<FakeScreenshotPortal>
{
protected:
    // An empty response means no answer came, as opposed to response 0. Both signals raise
    // reports, so a second answer, or an answer plus a failure, shows as 2.
    struct Outcome
    {
        std::optional<uint> response;
        QVariantMap results;
        QString error;
        int reports = 0;
    };

    // Calls Screenshot on the fake portal and waits until the request has deleted itself.
    Outcome screenshot(const QString &interface = screenshotInterface)
    {
        Outcome outcome;
        QObject owner;
        // The QPointer turns null when the request is destroyed, which is what the wait below
        // looks for.
        const QPointer<PortalRequest> request =
            PortalRequest::call(*clientBus, interface, QStringLiteral("Screenshot"),
                                {QString(), QVariantMap{{QStringLiteral("interactive"), false}}},
                                QStringLiteral("tandrel_test"), &owner);
        // The signals are connected after call() has returned, so a report made inside call()
        // itself would go unseen.
        QObject::connect(request, &PortalRequest::answered,
                         [&](uint response, const QVariantMap &results) {
                             outcome.response = response;
                             outcome.results = results;
                             ++outcome.reports;
                         });
        QObject::connect(request, &PortalRequest::failed, [&](const QString &error) {
            outcome.error = error;
            ++outcome.reports;
        });
        processEventsUntil([&] { return request.isNull(); });
        // Anything a second answer would report has arrived by now.
        processEventsUntil([] { return false; }, 100);
        return outcome;
    }
};

TEST_F(PortalRequestTest, TheAnswerArrivesOnceHoweverThePortalNamesItsRequest)
{
    for (const auto answer : {FakeScreenshotPortal::Answer::OnTheTokensPath,
                              FakeScreenshotPortal::Answer::OnAPathOfItsOwn,
                              FakeScreenshotPortal::Answer::BeforeTheReply}) {
        portal->answer = answer;
        const Outcome outcome = screenshot();
        EXPECT_EQ(outcome.response, 0u) << int(answer);
        EXPECT_EQ(outcome.results.value(QStringLiteral("uri")).toString(),
                  QStringLiteral("file:///tmp/shot.png"))
            << int(answer);
        EXPECT_EQ(outcome.reports, 1) << int(answer);
        // The call's own options are kept beside the handle token.
        EXPECT_EQ(portal->options.value(QStringLiteral("handle_token")).toString(),
                  QStringLiteral("tandrel_test"));
        // Comparing with QVariant(false) also catches a lost option: a missing key gives an
        // invalid QVariant, which toBool() would read as false too.
        EXPECT_EQ(portal->options.value(QStringLiteral("interactive")), QVariant(false));
    }
}

TEST_F(PortalRequestTest, ACallThePortalCannotTakeFails)
{
    const Outcome outcome = screenshot(QStringLiteral("org.freedesktop.portal.Missing"));
    EXPECT_FALSE(outcome.response.has_value());
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(outcome.reports, 1);
}

} // namespace
