#include "X11TestSupport.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/Xcb.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <signal.h>

namespace {

const QString utf8 = QStringLiteral("UTF8_STRING");
const QString hint = QStringLiteral("x-kde-passwordManagerHint");

// What the test job read from one owner.
struct Seen
{
    QStringList types;
    std::optional<QByteArray> hint;
    std::optional<QByteArray> text;
    std::optional<QByteArray> png;
};

// A pasteboard whose every change is read like the watcher reads it: targets, then the
// password hint, the text and a PNG as offered.
class Recorder
{
public:
    explicit Recorder(qsizetype maxTextBytes = 500'001) : m_start(m_pasteboard.changeCount())
    {
        m_pasteboard.setReadJob([maxTextBytes](PasteboardReader &reader) -> std::any {
            Seen seen;
            seen.types = reader.types();
            if (seen.types.contains(hint))
                seen.hint = reader.data(hint, 4096);
            if (seen.types.contains(utf8))
                seen.text = reader.data(utf8, maxTextBytes);
            if (seen.types.contains(QStringLiteral("image/png")))
                seen.png = reader.data(QStringLiteral("image/png"), 400'000'001);
            return seen;
        });
    }

    X11Pasteboard &pasteboard() { return m_pasteboard; }

    // Every change delivered so far, in order.
    const QList<PasteboardChange> &changes()
    {
        while (std::optional<PasteboardChange> change =
                   m_pasteboard.takeChange(m_start + m_changes.size() + 1))
            m_changes.append(*change);
        return m_changes;
    }
    // Waits for the change that holds text (complete); null when none came.
    const Seen *waitForText(const QByteArray &text, const std::function<void()> &pump = {})
    {
        const Seen *found = nullptr;
        spinUntil([&] {
            if (pump)
                pump();
            for (const PasteboardChange &change : changes()) {
                const Seen *seen = std::any_cast<Seen>(&change.result);
                if (change.complete && seen && seen->text == text)
                    found = seen;
            }
            return found != nullptr;
        });
        return found;
    }
    // No complete change ever handed over this text without its "secret" hint.
    bool leaked(const QByteArray &text)
    {
        for (const PasteboardChange &change : changes()) {
            const Seen *seen = std::any_cast<Seen>(&change.result);
            if (change.complete && seen && seen->text == text && seen->hint != "secret")
                return true;
        }
        return false;
    }

private:
    X11Pasteboard m_pasteboard;
    qint64 m_start;
    QList<PasteboardChange> m_changes;
};

// A clipboard owner of our own on its own connection, answering exactly when the test says, so
// that the races between owners can be staged step by step.
class ScriptedOwner
{
public:
    ScriptedOwner()
    {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          values);
        m_clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
    }
    ~ScriptedOwner() { xcb_disconnect(m_c); }

    xcb_atom_t atom(const QByteArray &name)
    {
        return Xcb::internAtom(m_c, std::string_view(name.constData(), size_t(name.size())));
    }
    QByteArray atomName(xcb_atom_t a)
    {
        Xcb::Owned<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, a), nullptr));
        return QByteArray(xcb_get_atom_name_name(reply.get()),
                          xcb_get_atom_name_name_length(reply.get()));
    }
    void roundTrip() { Xcb::sync(m_c); }

    // Takes the clipboard (again), offering content from now on.
    void take(const QMap<QByteArray, QByteArray> &content)
    {
        m_content = content;
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        roundTrip();
    }

    // The next request for our selection, waiting up to limitMs while the GUI thread turns.
    std::optional<xcb_selection_request_event_t> nextRequest(int limitMs = 5000)
    {
        std::optional<xcb_selection_request_event_t> request;
        spinUntil(
            [&] {
                if (!m_requests.isEmpty())
                    request = m_requests.takeFirst();
                else
                    pump();
                return request.has_value();
            },
            limitMs);
        return request;
    }
    // The next request for target, answering every other one on the way.
    std::optional<xcb_selection_request_event_t> nextRequestFor(const QByteArray &target)
    {
        std::optional<xcb_selection_request_event_t> request;
        while ((request = nextRequest()) && atomName(request->target) != target)
            answer(*request);
        return request;
    }
    // Reads what has arrived without answering it.
    void pump()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == XCB_SELECTION_REQUEST)
                m_requests.append(*reinterpret_cast<xcb_selection_request_event_t *>(event));
            else if (kind == XCB_PROPERTY_NOTIFY)
                m_propertyEvents.append(*reinterpret_cast<xcb_property_notify_event_t *>(event));
            std::free(event);
        }
    }
    // Answers every waiting request from the content offered now, TARGETS included.
    void serve()
    {
        pump();
        while (!m_requests.isEmpty())
            answer(m_requests.takeFirst());
    }
    void answer(const xcb_selection_request_event_t &request)
    {
        if (request.target == m_targets) {
            QList<xcb_atom_t> atoms{m_targets};
            for (const QByteArray &type : m_content.keys())
                atoms.append(atom(type));
            reply(request, XCB_ATOM_ATOM, 32, atoms.constData(), uint32_t(atoms.size()));
            return;
        }
        const QByteArray type = atomName(request.target);
        if (!m_content.contains(type)) {
            refuse(request);
            return;
        }
        const QByteArray &value = m_content[type];
        reply(request, request.target, 8, value.constData(), uint32_t(value.size()));
    }
    void reply(const xcb_selection_request_event_t &request, xcb_atom_t type, uint8_t format,
               const void *data, uint32_t count)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type,
                            format, count, data);
        notify(request, request.property);
    }
    void refuse(const xcb_selection_request_event_t &request) { notify(request, XCB_ATOM_NONE); }
    void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t event{};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request.time;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_c);
    }

    // Starts an INCR transfer for request; chunks follow through sendChunk().
    void startIncremental(const xcb_selection_request_event_t &request)
    {
        const uint32_t size = 1u << 30;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, request.requestor, XCB_CW_EVENT_MASK, &mask);
        reply(request, m_incr, 32, &size, 1);
        m_incrRequest = request;
    }
    // Waits until the requestor has taken the last chunk (deleted the property); false if not.
    bool chunkTaken(int limitMs = 5000)
    {
        return spinUntil(
            [&] {
                pump();
                for (qsizetype i = 0; i < m_propertyEvents.size(); ++i) {
                    const xcb_property_notify_event_t &e = m_propertyEvents[i];
                    if (e.window == m_incrRequest.requestor && e.atom == m_incrRequest.property &&
                        e.state == XCB_PROPERTY_DELETE) {
                        m_propertyEvents.remove(0, i + 1);
                        return true;
                    }
                }
                return false;
            },
            limitMs);
    }
    void sendChunk(const QByteArray &chunk)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_incrRequest.requestor,
                            m_incrRequest.property, m_incrRequest.target, 8, uint32_t(chunk.size()),
                            chunk.constData());
        xcb_flush(m_c);
    }

    // The CLIPBOARD selection's owner now.
    xcb_window_t owner()
    {
        const Xcb::Owned<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr));
        return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    }
    // The next request, waited for on this connection alone (the reader needs no event loop).
    std::optional<xcb_selection_request_event_t> waitForRequest()
    {
        pump();
        while (m_requests.isEmpty()) {
            Xcb::Owned<xcb_generic_event_t> event{xcb_wait_for_event(m_c)};
            if (!event)
                return std::nullopt;
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                m_requests.append(*reinterpret_cast<xcb_selection_request_event_t *>(event.get()));
        }
        return m_requests.takeFirst();
    }
    // The server's clock now, read from a property change on our window.
    xcb_timestamp_t serverTime()
    {
        const xcb_atom_t clock = atom("TANDREL_TEST_CLOCK");
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, clock, XCB_ATOM_INTEGER, 32, 0,
                            nullptr);
        xcb_flush(m_c);
        while (Xcb::Owned<xcb_generic_event_t> event{xcb_wait_for_event(m_c)}) {
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == XCB_SELECTION_REQUEST)
                m_requests.append(*reinterpret_cast<xcb_selection_request_event_t *>(event.get()));
            if (kind != XCB_PROPERTY_NOTIFY)
                continue;
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event.get());
            if (notify->window == m_window && notify->atom == clock)
                return notify->time;
            m_propertyEvents.append(*notify);
        }
        return XCB_CURRENT_TIME;
    }

    xcb_atom_t targetsAtom() const { return m_targets; }
    QByteArray nameOf(xcb_atom_t a) { return atomName(a); }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_incr = 0;
    QMap<QByteArray, QByteArray> m_content;
    QList<xcb_selection_request_event_t> m_requests;
    QList<xcb_property_notify_event_t> m_propertyEvents;
    xcb_selection_request_event_t m_incrRequest{};
};

class X11ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display";
    }
    void TearDown() override
    {
        for (QProcess *owner : m_owners) {
            ::kill(pid_t(owner->processId()), SIGCONT);
            owner->kill();
            owner->waitForFinished(2000);
            delete owner;
        }
    }

    // An xclip process that owns the clipboard with bytes as type, once its change is seen.
    QProcess *xclip(Recorder &recorder, const QByteArray &bytes,
                    const QString &type = QStringLiteral("UTF8_STRING"))
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            return nullptr;
        const qint64 before = recorder.pasteboard().changeCount();
        auto *owner = new QProcess;
        m_owners.append(owner);
        owner->start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                      QStringLiteral("-quiet"), QStringLiteral("-t"), type, QStringLiteral("-i")});
        if (!owner->waitForStarted(3000))
            return nullptr;
        owner->write(bytes);
        owner->closeWriteChannel();
        if (!spinUntil([&] { return recorder.pasteboard().changeCount() > before; }))
            return nullptr;
        return owner;
    }

    QList<QProcess *> m_owners;
};

TEST_F(X11ClipboardTest, FrozenOwnerCostsNothingAndTheNextCopyIsReadAtOnce)
{
    Recorder recorder;
    ScriptedOwner frozen;
    frozen.take({{"UTF8_STRING", "never answered"}});
    ASSERT_TRUE(frozen.nextRequest().has_value()); // the read is waiting for it now

    if (!xclip(recorder, "fresh text"))
        GTEST_SKIP() << "xclip unavailable";
    // Well inside the read deadline: the new owner's notice abandoned the frozen read.
    ASSERT_NE(recorder.waitForText("fresh text"), nullptr);
    EXPECT_FALSE(recorder.changes().first().complete);
}

TEST_F(X11ClipboardTest, OwnWriteIsRecognisedAndOtherCopiesOfThisProcessAreRead)
{
    Recorder recorder;
    const qint64 before = recorder.pasteboard().changeCount();
    auto *pasted = new QMimeData;
    pasted->setText(QStringLiteral("pasted entry"));
    recorder.pasteboard().write(pasted);
    ASSERT_TRUE(spinUntil([&] { return recorder.changes().size() == 1; }));
    EXPECT_TRUE(recorder.changes().first().ownWrite);
    EXPECT_FALSE(recorder.changes().first().complete);
    EXPECT_EQ(recorder.changes().first().changeCount, before + 1);

    // A copy in one of our windows (a search field) goes through Qt's clipboard directly.
    auto *copied = new QMimeData;
    copied->setText(QStringLiteral("typed in the search field"));
    QGuiApplication::clipboard()->setMimeData(copied, QClipboard::Clipboard);
    const Seen *seen = recorder.waitForText("typed in the search field");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(recorder.changes().size(), 2);
    EXPECT_FALSE(recorder.changes().last().ownWrite);
    for (const char *meta : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR"})
        EXPECT_FALSE(seen->types.contains(QLatin1String(meta))) << meta;
}

// Qt claims the clipboard with the newest server time its GUI thread has handled; a program that
// took it a moment ago, before the GUI thread saw that, made that time too old for the server.
TEST_F(X11ClipboardTest, OwnWriteRightAfterAnotherProgramsCopyTakesTheClipboard)
{
    Recorder recorder;
    auto *earlier = new QMimeData;
    earlier->setText(QStringLiteral("earlier entry"));
    recorder.pasteboard().write(earlier);
    ASSERT_TRUE(spinUntil([&] { return recorder.changes().size() == 1; }));
    ASSERT_TRUE(recorder.changes().first().ownWrite);

    ScriptedOwner script;
    QThread::msleep(5); // later than anything Qt has seen, by the server's millisecond clock
    script.take({{"UTF8_STRING", "copied by a script"}});
    auto *pasted = new QMimeData;
    pasted->setText(QStringLiteral("pasted entry"));
    recorder.pasteboard().write(pasted);

    ASSERT_TRUE(spinUntil([&] {
        script.serve();
        return recorder.changes().size() == 3;
    }));
    EXPECT_FALSE(recorder.changes().at(1).ownWrite);
    EXPECT_TRUE(recorder.changes().at(2).ownWrite);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted entry"));
}

// The paster empties the clipboard when the chosen entry's image is gone: another program's copy
// left in place would be pasted instead.
TEST_F(X11ClipboardTest, ClearEmptiesAClipboardAnotherProgramOwns)
{
    Recorder recorder;
    ScriptedOwner other;
    other.take({{"UTF8_STRING", "another program's copy"}});
    ASSERT_NE(recorder.waitForText("another program's copy", [&] { other.serve(); }), nullptr);

    recorder.pasteboard().clear();
    EXPECT_EQ(other.owner(), xcb_window_t(XCB_WINDOW_NONE));
    ASSERT_TRUE(spinUntil([&] { return recorder.changes().size() == 2; }));
    EXPECT_FALSE(recorder.changes().at(1).complete);
}

// An owner may take a request's time as its clock (Qt does): a time the server has not reached
// would make that owner's next claim of the selection fail.
TEST_F(X11ClipboardTest, RequestTimesNeverRunAheadOfTheServer)
{
    Recorder recorder;
    ScriptedOwner owner;
    owner.take({{"UTF8_STRING", "timed"}, {"x-kde-passwordManagerHint", "public"}});
    // Waited for without turning the event loop and answered at once, so that the read's
    // requests follow each other within a millisecond.
    for (int i = 0; i < 3; ++i) {
        const std::optional<xcb_selection_request_event_t> request = owner.waitForRequest();
        ASSERT_TRUE(request.has_value());
        const xcb_timestamp_t now = owner.serverTime();
        owner.answer(*request);
        EXPECT_LE(request->time, now) << owner.nameOf(request->target).constData();
    }
    ASSERT_NE(recorder.waitForText("timed", [&] { owner.serve(); }), nullptr);
}

TEST_F(X11ClipboardTest, LargeTransferIsReadWhole)
{
    Recorder recorder;
    QByteArray bytes(qsizetype(5) * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    if (!xclip(recorder, bytes, QStringLiteral("image/png")))
        GTEST_SKIP() << "xclip unavailable";
    const Seen *seen = nullptr;
    spinUntil([&] {
        for (const PasteboardChange &change : recorder.changes())
            seen = change.complete ? std::any_cast<Seen>(&change.result) : nullptr;
        return seen != nullptr;
    });
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->types, QStringList{QStringLiteral("image/png")});
    ASSERT_TRUE(seen->png.has_value());
    EXPECT_TRUE(*seen->png == bytes);
}

// A password offer overtakes the read of an ordinary one, staged in each way an owner can make
// it happen: the ordinary read is abandoned and the password is read whole with its hint.
TEST_F(X11ClipboardTest, PasswordOvertakingAnOrdinaryReadIsNeverTakenWithoutItsHint)
{
    using Owners = std::vector<std::unique_ptr<ScriptedOwner>>;
    const QMap<QByteArray, QByteArray> ordinary{{"UTF8_STRING", "ordinary"}};
    const QMap<QByteArray, QByteArray> password{{"UTF8_STRING", "hunter2"},
                                                {"x-kde-passwordManagerHint", "secret"}};
    const struct
    {
        const char *race;
        std::function<void(Owners &)> stage;
    } races[] = {
        {"a busy owner answers TARGETS only after a password manager has taken over",
         [&](Owners &owners) {
             ScriptedOwner &busy = *owners.emplace_back(std::make_unique<ScriptedOwner>());
             busy.take(ordinary);
             const std::optional<xcb_selection_request_event_t> targets = busy.nextRequest();
             ASSERT_TRUE(targets.has_value());
             ASSERT_EQ(targets->target, busy.targetsAtom());
             // Owners that took the clipboard in the same millisecond could not be told apart
             // by a refusal (it names no property); real programs' ownership times differ.
             QThread::msleep(5);
             owners.emplace_back(std::make_unique<ScriptedOwner>())->take(password);
             busy.answer(*targets); // late: UTF8_STRING without the hint
         }},
        {"one window takes the clipboard again between the TARGETS and text requests",
         [&](Owners &owners) {
             ScriptedOwner &window = *owners.emplace_back(std::make_unique<ScriptedOwner>());
             window.take(ordinary);
             const std::optional<xcb_selection_request_event_t> targets = window.nextRequest();
             ASSERT_TRUE(targets.has_value());
             window.answer(*targets);
             const std::optional<xcb_selection_request_event_t> text =
                 window.nextRequestFor("UTF8_STRING");
             ASSERT_TRUE(text.has_value());
             QThread::msleep(5);
             window.take(password);
             window.answer(*text); // the old request answered with the password, as naively
         }},
    };
    for (const auto &k : races) {
        SCOPED_TRACE(k.race);
        Recorder recorder;
        Owners owners;
        k.stage(owners);
        if (HasFatalFailure())
            return;
        spinUntil([&] {
            for (const std::unique_ptr<ScriptedOwner> &owner : owners)
                owner->serve();
            return recorder.changes().size() == 2;
        });
        ASSERT_EQ(recorder.changes().size(), 2);
        EXPECT_FALSE(recorder.changes().at(0).complete);
        const PasteboardChange &secret = recorder.changes().at(1);
        ASSERT_TRUE(secret.complete);
        EXPECT_EQ(std::any_cast<Seen>(secret.result).hint, QByteArray("secret"));
        EXPECT_FALSE(recorder.leaked("hunter2"));
    }
}

TEST_F(X11ClipboardTest, HugeTargetListIsCutAndDeduplicated)
{
    Recorder recorder;
    ScriptedOwner owner;
    QMap<QByteArray, QByteArray> content{{"UTF8_STRING", "many targets"}};
    for (int i = 0; i < 500; ++i)
        content.insert("application/x-filler-" + QByteArray::number(i), "x");
    owner.take(content);
    const std::optional<xcb_selection_request_event_t> targets = owner.nextRequest();
    ASSERT_TRUE(targets.has_value());
    // 100,000 entries: the offered atoms over and over.
    QList<xcb_atom_t> offered{owner.targetsAtom()};
    for (const QByteArray &type : content.keys())
        offered.append(owner.atom(type));
    QList<xcb_atom_t> atoms;
    while (atoms.size() < 100'000)
        atoms.append(offered.at(atoms.size() % offered.size()));
    owner.reply(*targets, XCB_ATOM_ATOM, 32, atoms.constData(), uint32_t(atoms.size()));

    const Seen *seen = recorder.waitForText("many targets", [&] { owner.serve(); });
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->types.size(), content.size());
    EXPECT_EQ(QSet<QString>(seen->types.begin(), seen->types.end()).size(), seen->types.size());
}

TEST_F(X11ClipboardTest, TricklingTransferGivesWayToTheNextCopy)
{
    Recorder recorder;
    ScriptedOwner trickler;
    trickler.take({{"UTF8_STRING", "slow"}});
    const std::optional<xcb_selection_request_event_t> request =
        trickler.nextRequestFor("UTF8_STRING");
    ASSERT_TRUE(request.has_value());
    trickler.startIncremental(*request);
    for (const char *chunk : {"s", "l"}) {
        ASSERT_TRUE(trickler.chunkTaken());
        trickler.sendChunk(chunk);
    }
    ASSERT_TRUE(trickler.chunkTaken());

    if (!xclip(recorder, "next copy"))
        GTEST_SKIP() << "xclip unavailable";
    ASSERT_NE(recorder.waitForText("next copy"), nullptr);
    EXPECT_FALSE(recorder.changes().first().complete);
}

TEST_F(X11ClipboardTest, OversizeTextIsReadOnlyUpToTheBound)
{
    Recorder recorder;
    ScriptedOwner owner;
    owner.take({{"UTF8_STRING", ""}});
    const std::optional<xcb_selection_request_event_t> request =
        owner.nextRequestFor("UTF8_STRING");
    ASSERT_TRUE(request.has_value());
    // 200 MB offered in 64 KiB chunks; the reader stops taking them past its bound.
    owner.startIncremental(*request);
    const QByteArray chunk(qsizetype(64) * 1024, 'a');
    qint64 sent = 0;
    while (sent < 200'000'000 && owner.chunkTaken(1000)) {
        owner.sendChunk(chunk);
        sent += chunk.size();
    }
    EXPECT_LT(sent, 600'000);
    ASSERT_TRUE(spinUntil([&] { return !recorder.changes().isEmpty(); }));
    const PasteboardChange &change = recorder.changes().first();
    ASSERT_TRUE(change.complete);
    EXPECT_EQ(std::any_cast<Seen>(change.result).text->size(), 500'001);
}

TEST_F(X11ClipboardTest, EveryChangeOfABurstHasItsOwnCountInOrder)
{
    Recorder recorder;
    ScriptedOwner a, b;
    for (int i = 0; i < 100; ++i)
        (i % 2 ? b : a).take({{"UTF8_STRING", QByteArray::number(i)}});
    ASSERT_TRUE(spinUntil([&] {
        a.serve();
        b.serve();
        return recorder.changes().size() == 100;
    }));
    for (qsizetype i = 0; i < 100; ++i)
        EXPECT_EQ(recorder.changes().at(i).changeCount, recorder.changes().first().changeCount + i);
    // The last owner still holds the clipboard, so its read is complete.
    ASSERT_TRUE(recorder.changes().last().complete);
    EXPECT_EQ(std::any_cast<Seen>(recorder.changes().last().result).text, QByteArray("99"));
}

} // namespace
