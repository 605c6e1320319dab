/*
 * Drives window lookup, activation and paste keystrokes against a live X server, while the test
 * itself plays the other programs and, if none is running, the window manager. The tests change
 * server state through a second connection, force a round trip so the change has landed, call the
 * class under test, and then check its return value or the events that come back. That connection
 * opens on first use and closes in TearDown. Qt's platform is chosen in main before the
 * application object exists, and the fixture skips its tests on anything but xcb.
 */
#include "X11TestSupport.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/Xcb.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

class X11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display";
        m_qtConnection = Xcb::qtConnection();
        ASSERT_NE(m_qtConnection, nullptr);
    }
    void TearDown() override
    {
        // Still null when SetUp skipped the test, because TearDown runs even then.
        if (m_test)
            xcb_disconnect(m_test);
    }

    // A second client of our own, standing in for other programs and the window manager.
    xcb_connection_t *testConnection()
    {
        // Opened once per test and kept, so windows made through it live until TearDown
        // disconnects and the server destroys them.
        if (!m_test)
            m_test = xcb_connect(nullptr, nullptr);
        return m_test;
    }
    xcb_window_t root(xcb_connection_t *c) { return Xcb::rootWindow(c); }
    xcb_atom_t atom(xcb_connection_t *c, const char *name) { return Xcb::internAtom(c, name); }
    void roundTrip(xcb_connection_t *c) { Xcb::sync(c); }
    // Only queues the request: the id is made on the client side, and the window exists for other
    // connections once a later round trip has sent it. The window starts unmapped.
    xcb_window_t createWindow(xcb_connection_t *c, uint32_t eventMask)
    {
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = {eventMask};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root(c), 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          values);
        return window;
    }
    void setActiveWindow(xcb_window_t window)
    {
        xcb_connection_t *c = testConnection();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root(c), atom(c, "_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &window);
        // Requests of one connection are handled in order, so this also settles the window
        // creation and properties queued before it. Without it a lookup could run before the
        // server knows of them.
        roundTrip(c);
    }

    // Borrowed from Qt, so TearDown leaves it open.
    xcb_connection_t *m_qtConnection = nullptr;
    xcb_connection_t *m_test = nullptr;
};

TEST_F(X11Test, FrontmostApplicationComesFromActiveWindowButNeverOurs)
{
    xcb_connection_t *c = testConnection();
    const xcb_window_t editor = createWindow(c, 0);
    const char wmClass[] = "gedit\0Gedit";
    // sizeof counts the literal's closing NUL too: 5 + 1 + 5 + 1 = 12 bytes, two terminated
    // strings.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, editor, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(wmClass), wmClass);
    setActiveWindow(editor);

    X11Workspace workspace;
    const std::optional<AppWindow> front = workspace.frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(*front, (AppWindow{editor, QStringLiteral("Gedit"), QStringLiteral("Gedit"),
                                 QStringLiteral("gedit")}));
    EXPECT_TRUE(workspace.isActive(*front));

    QWindow own;
    // Makes the native window without showing it, which is enough to have an id to announce as
    // active.
    own.create();
    setActiveWindow(xcb_window_t(own.winId()));
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(workspace.isActive(*front));

    // Another window of this process, known only by its _NET_WM_PID.
    const xcb_window_t sibling = createWindow(c, 0);
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, sibling, atom(c, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    setActiveWindow(sibling);
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
}

// WM_CLASS is written by any client, well formed or not.
TEST_F(X11Test, FrontmostApplicationNamesComeFromWmClassAsWritten)
{
    // Lengths are explicit because a QByteArray built from a bare literal stops at the first NUL.
    // Of "gedit\0Gedit", 11 bytes leave the class unterminated, so it must run to the end of the
    // property; "abcd" has no NUL at all and is all instance, with an empty class.
    const struct
    {
        QByteArray value;
        const char *instance;
        const char *windowClass;
    } cases[] = {
        {QByteArray("gedit\0Gedit\0", 12), "gedit", "Gedit"},
        {QByteArray("gedit\0Gedit", 11), "gedit", "Gedit"},
        {QByteArray("xterm\0", 6), "xterm", ""},
        {QByteArray("abcd"), "abcd", ""},
        {QByteArray("\0Term", 5), "", "Term"},
        {QByteArray(), "", ""},
    };
    xcb_connection_t *c = testConnection();
    X11Workspace workspace;
    for (const auto &k : cases) {
        const xcb_window_t window = createWindow(c, 0);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(k.value.size()), k.value.constData());
        setActiveWindow(window);
        const std::optional<AppWindow> front = workspace.frontmostApplication();
        // Hex, since a raw value would be cut at its first NUL in the failure message.
        ASSERT_TRUE(front.has_value()) << k.value.toHex().constData();
        EXPECT_EQ(front->instance, QString::fromUtf8(k.instance)) << k.value.toHex().constData();
        EXPECT_EQ(front->windowClass, QString::fromUtf8(k.windowClass))
            << k.value.toHex().constData();
        EXPECT_EQ(front->name, front->windowClass);
    }
}

TEST_F(X11Test, ActivateAsksTheWindowManager)
{
    xcb_connection_t *c = testConnection();
    // Act as the window manager: redirected client messages on the root come to us.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // The server grants this mask on the root to one client at a time, so an error here means a
    // window manager already holds it. The checked call waits for that answer.
    Xcb::Owned<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_change_window_attributes_checked(c, root(c), XCB_CW_EVENT_MASK, &mask)));
    if (error)
        GTEST_SKIP() << "a window manager is running";
    const xcb_window_t target = createWindow(c, 0);
    // The target must exist on the server before another client names it.
    roundTrip(c);

    X11Workspace workspace;
    workspace.activate(AppWindow{target, QStringLiteral("Gedit"), QStringLiteral("Gedit"),
                                 QStringLiteral("gedit")});
    const xcb_atom_t netActive = atom(c, "_NET_ACTIVE_WINDOW");
    Xcb::Owned<xcb_client_message_event_t> message;
    spinUntil([&] {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                // The matching event passes to message, which outlives the loop; other events are
                // freed below.
                message.reset(reinterpret_cast<xcb_client_message_event_t *>(event));
                return true;
            }
            std::free(event);
        }
        return false;
    });
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, netActive);
    EXPECT_EQ(message->window, target);
    // In the window manager protocol, source 2 marks a request made by a pager or the like on the
    // user's behalf.
    EXPECT_EQ(message->data.data32[0], 2u);
}

TEST_F(X11Test, PasteReleasesHeldModifiersAndSendsTheTerminalKey)
{
    X11KeySender sender;
    ASSERT_TRUE(sender.isTrusted());
    xcb_connection_t *c = testConnection();
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
    const auto keycode = [&](xcb_keysym_t sym) {
        // The lookup returns an allocated list of keycodes, or null when the keyboard lacks the
        // symbol; the first is used, and 0 stands for none.
        Xcb::Owned<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), sym));
        return codes ? codes.get()[0] : xcb_keycode_t(0);
    };
    const xcb_keycode_t superKey = keycode(0xffeb), shiftKey = keycode(0xffe1),
                        vKey = keycode(0x76);
    ASSERT_NE(superKey, 0);
    ASSERT_NE(vKey, 0);

    const xcb_window_t window =
        createWindow(c, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
    xcb_map_window(c, window);
    // Focus can only go to a viewable window, so the mapping has to be done before the next
    // request.
    roundTrip(c);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    roundTrip(c);

    const struct
    {
        const char *windowClass;
        uint16_t expectedState;
    } cases[] = {{"Gedit", XCB_MOD_MASK_CONTROL},
                 {"kitty", XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT}};
    for (const auto &k : cases) {
        // The hot key's Super and Shift are still held when the paste goes out.
        xcb_test_fake_input(c, XCB_KEY_PRESS, superKey, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_PRESS, shiftKey, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        roundTrip(c);
        sender.sendPaste(AppWindow{window, QString::fromUtf8(k.windowClass),
                                   QString::fromUtf8(k.windowClass),
                                   QString::fromUtf8(k.windowClass)});
        std::optional<uint16_t> vState;
        spinUntil([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
                // The state of a key event holds the modifiers down just before it, so the press
                // of V shows what the paste was sent with.
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS && key->detail == vKey)
                    vState = key->state;
                std::free(event);
            }
            return vState.has_value();
        });
        ASSERT_TRUE(vState.has_value()) << k.windowClass;
        // Lock and Num Lock are masked out so that they cannot upset the comparison. With Control
        // 4, Shift 1 and Super 64, Gedit must give 4 and kitty 5; a Super still held would give 68
        // or 69.
        const uint16_t modifiers =
            *vState & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        EXPECT_EQ(modifiers, k.expectedState) << k.windowClass;
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display the tests skip themselves instead of aborting in Qt's start-up.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    // The constructor reads the platform variable, so it must be set by now. exec() is not called:
    // Qt's events run only while a test turns the loop.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
