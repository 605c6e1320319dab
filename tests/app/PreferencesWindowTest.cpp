/*
 * Operates the preferences window through its own widgets and checks both what they show and what
 * they change: the settings file, the history store, the login item and the grabbed hot keys. A
 * test usually builds a store, then a controller over it and the fixture's fakes, shows the window
 * and reaches the widgets through the access class. The fixture redirects QSettings to a temporary
 * folder before anything reads it, so the tests can tell a value that was written from a default.
 * The store is declared before the controller that uses it, and so outlives it.
 */
#include "HistoryStore.h"
#include "fake/FakeHotKeyBackend.h"
#include "fake/FakeLoginItems.h"
#include "fake/FakeNotifier.h"
#include "fake/FakeSystemLog.h"
#include "popup/TextStyle.h"
#include "shell/GlobalHotKeys.h"
#include "shell/HotKeyManager.h"
#include "shell/PreferencesWindowController.h"
#include "shell/Settings.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Hands the tests the controller's own widgets. It stands outside the unnamed namespace because a
// class in there would be a distinct type that a friend declaration elsewhere could not name. The
// pointers are borrowed and must not be used after the controller is gone.
class PreferencesWindowControllerTestAccess
{
public:
    static QWidget *window(PreferencesWindowController &c) { return c.m_window.get(); }
    static QCheckBox *pasteDirectly(PreferencesWindowController &c)
    {
        return c.m_pasteDirectlyCheckbox;
    }
    static QCheckBox *launchAtLogin(PreferencesWindowController &c)
    {
        return c.m_launchAtLoginCheckbox;
    }
    static QCheckBox *previewImages(PreferencesWindowController &c)
    {
        return c.m_previewImagesCheckbox;
    }
    static QComboBox *historySize(PreferencesWindowController &c) { return c.m_historySizePopup; }
    // Index 0 is the popup key and 1 the capture key, here and in keyStatus(). The index is not
    // checked.
    static QKeySequenceEdit *keyField(PreferencesWindowController &c, int i)
    {
        return c.m_keyFields[i].edit;
    }
    static QLabel *keyStatus(PreferencesWindowController &c, int i)
    {
        return c.m_keyFields[i].status;
    }
    static QLabel *hint(PreferencesWindowController &c) { return c.m_hint; }
};

namespace {

using Access = PreferencesWindowControllerTestAccess;

// The user's choice of a size, as the pop-up reports it.
void choose(QComboBox *popup, int index)
{
    // setCurrentIndex() does not emit activated(), which Qt keeps for the user's own choice, so it
    // is emitted by hand. That also reports a choice of the entry that is already current.
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

class PreferencesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs without its own folders.
        ASSERT_TRUE(m_configDir.isValid());
        ASSERT_TRUE(m_dataDir.isValid());
        // Every test starts from an empty settings file of its own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_configDir.path());
        // setPath() affects QSettings objects created after it, so it has to come before anything
        // that opens the settings.
        Settings::registerDefaults();
    }

    // The limit comes from the settings, so a test that wants another one stores it first. Entries
    // differ in text and are one second apart, and the pinned ones are the oldest: makeStore(150,
    // 3) pins entries 0 to 2. The store is filled without calling load(), although all stores of a
    // test share one data folder.
    std::unique_ptr<HistoryStore> makeStore(int entries, int pinned = 0)
    {
        auto store = std::make_unique<HistoryStore>(m_dataDir.path(), Settings::maxItems());
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (int i = 0; i < entries; ++i) {
            const ClipItem item = *store->add(ClipContent::text(QStringLiteral("entry %1").arg(i)),
                                              std::nullopt, start.addSecs(i));
            if (i < pinned)
                store->togglePin(item.id, start.addSecs(i));
        }
        return store;
    }

    // Opens the settings file directly, so a key that was not written shows as missing instead of
    // as its default. QSettings cannot be copied; returning it by value works because the object
    // is built in the caller's place.
    static QSettings storedSettings()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tandrel"),
                         QStringLiteral("Tandrel"));
    }

    QTemporaryDir m_configDir;
    QTemporaryDir m_dataDir;
    FakeLoginItems m_loginItems;
    FakeSystemLog m_log;
    FakeHotKeyBackend m_backend;
    FakeNotifier m_notifier;
    // The manager takes the backend and log declared above it, and the hot keys take the manager
    // and notifier. Members are built in this order and destroyed in reverse, so the order of
    // these declarations matters.
    HotKeyManager m_manager{&m_backend, m_log};
    // Both callbacks are empty because the tests look at grabs and notifications and press no hot
    // key.
    GlobalHotKeys m_hotKeys{m_manager, m_notifier, [] {}, [] {}};
};

TEST_F(PreferencesWindowTest, BuildsTheDesignedWindow)
{
    auto store = makeStore(0);
    m_hotKeys.registerAll();
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();
    QWidget *window = Access::window(preferences);

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tandrel Preferences"));
    EXPECT_EQ(window->minimumSize(), window->maximumSize())
        << "sized by its content, not resizable";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    QStringList boxes;
    // findChildren() lists the children of a widget in their stored order, so the comparison below
    // fixes the order of the boxes as well as their texts.
    for (const QCheckBox *box : window->findChildren<QCheckBox *>())
        boxes << box->text();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Paste directly (needs the XTEST extension)"),
                                  QStringLiteral("Launch at login"),
                                  QStringLiteral("Preview images on hover")}));

    QStringList sizes;
    for (int i = 0; i < Access::historySize(preferences)->count(); ++i)
        sizes << Access::historySize(preferences)->itemText(i);
    EXPECT_EQ(sizes, (QStringList{"100 items", "500 items", "1000 items", "5000 items"}));

    QStringList labels;
    // Hidden labels are left out. The expected list has no entry for the two key status labels, so
    // a status that showed without cause would fail here.
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible())
            labels << label->text();
    const auto keys = [](QKeyCombination k) {
        return QKeySequence(k).toString(QKeySequence::NativeText);
    };
    // Formats Ctrl+Shift+A and cuts off the final letter. This leaves "Ctrl+Shift+" with the
    // modifier names and separators Qt uses on this platform.
    const QString ctrlShift = keys(Qt::CTRL | Qt::SHIFT | Qt::Key_A).chopped(1);
    const QString hint =
        QStringLiteral("Popup: %1  \u00B7  Quick paste: %2\u20139  \u00B7  "
                       "Pins: %3letter  \u00B7  Active display: %4")
            .arg(keys(Qt::META | Qt::SHIFT | Qt::Key_C), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_1),
                 ctrlShift, keys(Qt::META | Qt::ALT | Qt::SHIFT | Qt::Key_3));
    EXPECT_EQ(labels, (QStringList{QStringLiteral("History size:"), QStringLiteral("Popup key:"),
                                   QStringLiteral("Capture key:"), hint}));
    EXPECT_FALSE(hint.contains(QChar(0x2318))) << "no command-key glyph on a PC keyboard";
    EXPECT_EQ(Access::keyField(preferences, 0)->keySequence(), Settings::defaultPopupHotKey);
    EXPECT_EQ(Access::keyField(preferences, 1)->keySequence(), Settings::defaultCaptureHotKey);
}

TEST_F(PreferencesWindowTest, EveryControlHasAnAccessibleName)
{
    auto store = makeStore(0);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();
    QWidget *window = Access::window(preferences);

    const auto name = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    const auto description = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Description) : QString();
    };
    // What AT-SPI reads out for a control: its labels (the buddy relation), then its name.
    const auto spoken = [&](QWidget *widget) {
        // For the size menu the buddy label gives "History size:" and the menu's own name gives
        // "500 items", which join to "History size: 500 items". Without the relation only "500
        // items" would be left.
        QStringList parts;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
            parts << label->text(QAccessible::Name);
        parts << name(widget);
        return parts.join(QLatin1Char(' '));
    };
    // On Linux a combo box's name is its current item; its label comes from the relation.
    EXPECT_EQ(spoken(Access::historySize(preferences)), QStringLiteral("History size: 500 items"));
    // Only the start is compared, because the key field's own name follows the label.
    EXPECT_TRUE(spoken(Access::keyField(preferences, 0)).startsWith(QStringLiteral("Popup key:")));
    EXPECT_TRUE(
        spoken(Access::keyField(preferences, 1)).startsWith(QStringLiteral("Capture key:")));
    EXPECT_EQ(name(Access::pasteDirectly(preferences)),
              QStringLiteral("Paste directly (needs the XTEST extension)"));

    // Only direct children of the window count. A key field holds a line edit of its own, and such
    // inner parts would otherwise raise the number above six.
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisible() &&
            widget->parentWidget() == window)
            controls << widget;
    EXPECT_EQ(controls.size(), 6) << "three boxes, the size menu, two key fields";
    for (QWidget *control : controls) {
        EXPECT_FALSE(spoken(control).trimmed().isEmpty()) << control->metaObject()->className();
        EXPECT_FALSE(description(control).isEmpty()) << spoken(control).toStdString();
    }
    // A label ending in a colon names a field and needs a buddy, since the buddy is what creates
    // the relation read above. The hint and the status texts name no field.
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().endsWith(QLatin1Char(':'))) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    }
}

TEST_F(PreferencesWindowTest, ContentFitsAtALargeFont)
{
    // The font belongs to the whole application and would leak into later tests, so it is put back
    // at the end. The checks in the loop are non-fatal, so a failed one does not skip that step.
    const QFont original = QApplication::font();
    for (const double points : {9.0, 13.0, 20.0, 28.0}) {
        QFont large = original;
        large.setPointSizeF(points);
        QApplication::setFont(large);
        auto store = makeStore(0);
        // A new window for each size, so that its fixed size is worked out with the font under
        // test.
        PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
        preferences.show();
        QWidget *window = Access::window(preferences);
        // Lets pending layout work finish before any geometry is read.
        QCoreApplication::processEvents();

        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // geometry() is relative to the parent, so it can be compared with the window's
            // rectangle for direct children only.
            if (!widget->isVisible() || widget->parentWidget() != window)
                continue;
            SCOPED_TRACE(points);
            SCOPED_TRACE(widget->metaObject()->className());
            const QSize hint = widget->sizeHint();
            // A wrapped text has no single right size: its height follows from the width it was
            // given. For such widgets the height is asked for at the actual width, and the width
            // hint is not checked.
            const int neededHeight = widget->hasHeightForWidth()
                                         ? widget->heightForWidth(widget->width())
                                         : hint.height();
            if (!widget->hasHeightForWidth()) {
                EXPECT_GE(widget->width(), hint.width());
            }
            EXPECT_GE(widget->height(), neededHeight);
            EXPECT_TRUE(window->rect().contains(widget->geometry()));
        }
    }
    QApplication::setFont(original);
}

TEST_F(PreferencesWindowTest, EscapeAndCtrlWCloseTheWindow)
{
    auto store = makeStore(0);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    QWidget *window = Access::window(preferences);
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        preferences.show();
        // Qt matches a window's shortcuts while that window is active, so a key sent too early
        // could be lost. The window is shown again in each round because the previous key closed
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Access::historySize(preferences)->setFocus();
        QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

TEST_F(PreferencesWindowTest, KeyFieldsStoreTheKeysAndRegisterThemAtOnce)
{
    auto store = makeStore(0);
    m_hotKeys.registerAll();
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();
    // Setting the sequence from code does not emit editingFinished(), which the field sends by
    // itself after the user has recorded keys.
    const auto enter = [](QKeySequenceEdit *field, const QKeySequence &keys) {
        field->setKeySequence(keys);
        emit field->editingFinished();
    };
    using Combination = FakeHotKeyBackend::Combination;

    // The same key in three forms: as entered, as the portable text in the settings file, and as
    // the key and modifiers handed to the backend. In the last case "Meta+S, A" is entered and
    // "Meta+S" is stored.
    struct Case
    {
        int field;
        QKeySequence keys;
        QString stored;
        Combination grabbed;
    };
    const Case cases[] = {
        {0,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V),
         "Ctrl+Alt+V",
         {Qt::Key_V, Qt::ControlModifier | Qt::AltModifier}},
        {1, QKeySequence(Qt::META | Qt::Key_P), "Meta+P", {Qt::Key_P, Qt::MetaModifier}},
        // Only the first combination of a recorded chord counts.
        {1,
         QKeySequence(Qt::META | Qt::Key_S, QKeyCombination(Qt::Key_A)),
         "Meta+S",
         {Qt::Key_S, Qt::MetaModifier}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        enter(Access::keyField(preferences, c.field), c.keys);
        const quint32 id = c.field == 0 ? GlobalHotKeys::popup : GlobalHotKeys::capture;
        EXPECT_EQ(storedSettings().value(c.field == 0 ? "popupHotKey" : "captureHotKey"), c.stored);
        EXPECT_EQ(m_backend.grabs().value(id), c.grabbed);
        // The file holds the portable text while the hint shows the platform's own form, so the
        // stored text is parsed and formatted again before the search.
        EXPECT_TRUE(Access::hint(preferences)
                        ->text()
                        .contains(QKeySequence(c.stored).toString(QKeySequence::NativeText)));
    }

    // Back to the default: nothing stored, the default grabbed again.
    enter(Access::keyField(preferences, 0), Settings::defaultPopupHotKey);
    EXPECT_FALSE(storedSettings().contains("popupHotKey"));
    EXPECT_EQ(m_backend.grabs().value(GlobalHotKeys::popup),
              (Combination{Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier}));

    // A key without Ctrl, Alt or Meta would swallow typing: refused, nothing changes.
    enter(Access::keyField(preferences, 0), QKeySequence(Qt::Key_X));
    EXPECT_FALSE(storedSettings().contains("popupHotKey"));
    EXPECT_EQ(m_backend.grabs().value(GlobalHotKeys::popup).key, Qt::Key_C);
    EXPECT_EQ(Access::keyStatus(preferences, 0)->text(), QStringLiteral("Needs Ctrl, Alt or Meta"));

    // A key another program holds is stored, shown as taken beside its field, and not notified.
    m_backend.holdElsewhere(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, 10);
    enter(Access::keyField(preferences, 0), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
    EXPECT_EQ(storedSettings().value("popupHotKey"), "Ctrl+Alt+T");
    // The earlier Meta+Shift+C is released as well: when the new key is taken, the popup is left
    // with no key instead of falling back to the old one.
    EXPECT_FALSE(m_backend.grabs().contains(GlobalHotKeys::popup));
    EXPECT_TRUE(Access::keyStatus(preferences, 0)->isVisible());
    EXPECT_EQ(Access::keyStatus(preferences, 0)->text(), QStringLiteral("Not available"));
    EXPECT_TRUE(m_notifier.notifications().isEmpty());

    // Cleared: the key is off.
    Access::keyField(preferences, 0)->clear();
    // Off is stored as an empty entry and not by removing it, because a missing entry means the
    // default, as in the step that went back to Meta+Shift+C. Clearing takes effect without
    // editingFinished().
    EXPECT_EQ(storedSettings().value("popupHotKey"), QString());
    EXPECT_TRUE(Settings::popupHotKey().isEmpty());
    EXPECT_FALSE(m_backend.grabs().contains(GlobalHotKeys::popup));
    EXPECT_EQ(Access::keyStatus(preferences, 0)->text(), QStringLiteral("Off"));
}

TEST_F(PreferencesWindowTest, SaysUnderPasteDirectlyWhyItCannotWork)
{
    auto store = makeStore(0);
    // A second window without the note gives the height to compare with.
    PreferencesWindowController plain(*store, m_loginItems, m_log, m_hotKeys);
    plain.show();
    const int heightBefore = Access::window(plain)->height();

    // As at start-up: the note is set before the window is first shown.
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    QWidget *window = Access::window(preferences);
    const QString reason = QStringLiteral("This desktop lets no program send keystrokes to "
                                          "others, so Tandrel cannot paste for you.");
    preferences.setDirectPasteUnavailable(reason);
    preferences.show();

    QLabel *note = nullptr;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text() == reason)
            note = label;
    }
    // Fatal, because the label is dereferenced from here on.
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->accessibleName().isEmpty());
    const QCheckBox *box = Access::pasteDirectly(preferences);
    // The note and both boxes are compared in the same parent's coordinates: bottom of the paste
    // box, then the note, then the top of the login box.
    EXPECT_GE(note->geometry().top(), box->geometry().bottom()) << "the note follows its box";
    EXPECT_LT(note->geometry().top(), Access::launchAtLogin(preferences)->geometry().top());
    // The window is taller than without it: the note is not cut and the last control still fits.
    EXPECT_GT(window->height(), heightBefore);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_LE(Access::historySize(preferences)->geometry().bottom(), window->height());

    // Setting the same reason again must reuse the label. The count below would be 2 if each call
    // added one.
    preferences.setDirectPasteUnavailable(reason);
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    EXPECT_EQ(std::count_if(labels.cbegin(), labels.cend(),
                            [&](const QLabel *l) { return l->text() == reason; }),
              1);

    // Once keystrokes can be sent (the desktop said yes) the note goes, and comes back with a
    // later reason.
    preferences.setDirectPasteUnavailable({});
    // isVisibleTo() looks at the label's own state, whether or not the window is on screen. The
    // label has to be hidden and not deleted, as the same pointer is used again below.
    EXPECT_FALSE(note->isVisibleTo(window));
    preferences.setDirectPasteUnavailable(reason);
    EXPECT_TRUE(note->isVisibleTo(window));
}

TEST_F(PreferencesWindowTest, FreshSettingsShowTheDefaults)
{
    auto store = makeStore(0);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();

    EXPECT_TRUE(Access::window(preferences)->isVisible());
    EXPECT_TRUE(Access::pasteDirectly(preferences)->isChecked());
    EXPECT_FALSE(Access::launchAtLogin(preferences)->isChecked());
    EXPECT_TRUE(Access::previewImages(preferences)->isChecked());
    EXPECT_EQ(Access::historySize(preferences)->currentText(), QStringLiteral("500 items"));
    // Showing the defaults must not store them.
    EXPECT_TRUE(storedSettings().allKeys().isEmpty());
}

TEST_F(PreferencesWindowTest, StoredSizeSelectsItsEntryElseFiveHundred)
{
    // Each pair is a stored size and the index expected for it. Only an exact match selects its
    // entry: 250 is not rounded to a neighbour and 100000 is not cut to 5000. Like 0 and -7 they
    // show index 1, which is 500.
    const QList<std::pair<int, int>> cases{{100, 0}, {500, 1}, {1000, 2}, {5000, 3},
                                           {250, 1}, {0, 1},   {-7, 1},   {100000, 1}};
    for (const auto &[stored, index] : cases) {
        Settings::setMaxItems(stored);
        auto store = makeStore(0);
        PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
        preferences.show();
        EXPECT_EQ(Access::historySize(preferences)->currentIndex(), index) << stored;
        EXPECT_EQ(Settings::maxItems(), stored) << "refreshing keeps the stored value";
    }
}

TEST_F(PreferencesWindowTest, CheckBoxesWriteTheirSettingsAtOnce)
{
    auto store = makeStore(0);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();

    // Both boxes start checked, so the first click writes false. click() acts as the user would,
    // whereas setChecked() does not emit clicked().
    Access::pasteDirectly(preferences)->click();
    EXPECT_FALSE(Settings::pasteDirectly());
    // The other setting is still on, so a box writes its own value and leaves its neighbour's
    // alone.
    EXPECT_TRUE(Settings::previewImagesOnHover());
    Access::previewImages(preferences)->click();
    EXPECT_FALSE(Settings::previewImagesOnHover());
    Access::pasteDirectly(preferences)->click();
    EXPECT_TRUE(Settings::pasteDirectly());
    // Read from the file, where a missing key would give false. So true is written out even though
    // it is the default, unlike the default popup key, which is removed.
    EXPECT_EQ(storedSettings().value("pasteDirectly").toBool(), true);
}

TEST_F(PreferencesWindowTest, ReopeningShowsTheSameWindowWithFreshStates)
{
    auto store = makeStore(0);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();
    QWidget *window = Access::window(preferences);
    // Closing must hide the window and not delete it: the pointer is used again below and compared
    // with the window shown next.
    window->close();
    EXPECT_FALSE(window->isVisible());

    // Changed elsewhere while the window was closed.
    Settings::setPasteDirectly(false);
    Settings::setPreviewImagesOnHover(false);
    Settings::setMaxItems(5000);
    // Changes the fake's state without recording a request, so the last check sees only requests
    // made by the window.
    m_loginItems.setInitiallyEnabled(true);

    preferences.show();
    EXPECT_EQ(Access::window(preferences), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(Access::pasteDirectly(preferences)->isChecked());
    EXPECT_FALSE(Access::previewImages(preferences)->isChecked());
    EXPECT_TRUE(Access::launchAtLogin(preferences)->isChecked());
    EXPECT_EQ(Access::historySize(preferences)->currentText(), QStringLiteral("5000 items"));
    EXPECT_TRUE(m_loginItems.requests().isEmpty()) << "refreshing changes no login item";
}

TEST_F(PreferencesWindowTest, ChosenSizeTrimsTheStoreAtOnce)
{
    auto store = makeStore(150, 3);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();

    // Index 0 is 100 items. Pinned entries count towards the limit, so of 147 unpinned entries 97
    // stay beside the 3 pins. The pins are the oldest entries, the first to go if age alone
    // decided.
    choose(Access::historySize(preferences), 0);
    EXPECT_EQ(Settings::maxItems(), 100);
    EXPECT_EQ(store->maxItems(), 100);
    ASSERT_EQ(store->items().size(), 100);
    int pins = 0;
    for (const ClipItem &item : store->items())
        pins += item.pinned ? 1 : 0;
    EXPECT_EQ(pins, 3) << "trimming removes unpinned entries only";

    // The limit of 5000 keeps this second store from trimming anything itself, so a count of 100
    // can only come from the saved file.
    HistoryStore reloaded(m_dataDir.path(), 5000);
    reloaded.load();
    EXPECT_EQ(reloaded.items().size(), 100) << "the trimmed history is saved";
}

// Only a choice from the open list changes the size; the closed control ignores the wheel and opens
// its list on the keys that would otherwise step through the sizes.
TEST_F(PreferencesWindowTest, ClosedSizeControlNeverChangesTheSize)
{
    // With 150 entries, a slip to the 100 size would also delete entries, which the item count
    // below would show.
    auto store = makeStore(150);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    preferences.show();
    QComboBox *popup = Access::historySize(preferences);

    // A delta of 120 is one notch of an ordinary wheel. The event goes straight to the control, so
    // the pointer need not be over it.
    const auto wheel = [popup](int delta) {
        const QPointF at(popup->width() / 2.0, popup->height() / 2.0);
        QWheelEvent event(at, popup->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(popup, &event);
    };
    // The text matters for the digits: a combo box searches its entries by typed text, so "1" or
    // "5" could otherwise jump to another size.
    const auto key = [popup](int code, const QString &text = QString()) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(popup, &press);
    };
    const struct
    {
        const char *name;
        std::function<void()> send;
    } cases[] = {
        {"wheel up", [&] { wheel(120); }},
        {"wheel down", [&] { wheel(-120); }},
        {"up", [&] { key(Qt::Key_Up); }},
        {"down", [&] { key(Qt::Key_Down); }},
        {"page up", [&] { key(Qt::Key_PageUp); }},
        {"end", [&] { key(Qt::Key_End); }},
        {"typed 1", [&] { key(Qt::Key_1, QStringLiteral("1")); }},
        {"typed 5", [&] { key(Qt::Key_5, QStringLiteral("5")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        QCoreApplication::processEvents();
        // Some of these keys open the list. It is closed again so that the next case also meets a
        // closed control.
        popup->hidePopup();
        EXPECT_EQ(popup->currentIndex(), 1);
        EXPECT_EQ(Settings::maxItems(), 500);
        // Choosing a size stores it even when it is the one shown, so a missing key proves that
        // nothing was taken as a choice, not just that the size stayed at 500.
        EXPECT_FALSE(storedSettings().contains(QStringLiteral("maxItems")));
        EXPECT_EQ(store->maxItems(), 500);
        EXPECT_EQ(store->items().size(), 150);
    }

    // The keys that stepped through the closed control open the list; choosing there still works.
    key(Qt::Key_Up);
    ASSERT_TRUE(popup->view()->isVisible());
    // With the list open, the keys go to its view. Up moves from row 1 (500) to row 0 (100) and
    // Return chooses it, which stores 100 and trims the 150 entries to 100.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(popup->view(), &up);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup->view(), &enter);
    EXPECT_EQ(Settings::maxItems(), 100);
    EXPECT_EQ(store->items().size(), 100);
}

TEST_F(PreferencesWindowTest, ChoosingASizeStoresItEvenWhenUnchanged)
{
    struct Case
    {
        std::optional<int> stored;
        int chosen;
        int expected;
    };
    // In the first two cases index 1 is already current, so the control's index does not change. A
    // handler tied to index changes would miss the choice and leave nothing, or 250, in the file.
    for (const Case &c : {Case{std::nullopt, 1, 500}, Case{250, 1, 500}, Case{1000, 3, 5000}}) {
        // A settings folder for each case, so that the size stored in one round is not found in
        // the next. It must exist before the stored value is written.
        QTemporaryDir configDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
        if (c.stored)
            Settings::setMaxItems(*c.stored);
        auto store = makeStore(3);
        PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
        preferences.show();

        choose(Access::historySize(preferences), c.chosen);
        EXPECT_EQ(storedSettings().value("maxItems").toInt(), c.expected);
        EXPECT_EQ(store->maxItems(), c.expected);
        EXPECT_EQ(store->items().size(), 3);
    }
}

TEST_F(PreferencesWindowTest, LaunchAtLoginFollowsTheLoginItem)
{
    auto store = makeStore(0);
    {
        // Set before the controller is built and checked without show(), so the box must be
        // disabled from the start. The inner scope ends this controller before the next one is
        // made.
        m_loginItems.setCanChange(false);
        PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
        EXPECT_FALSE(Access::launchAtLogin(preferences)->isEnabled());
    }

    m_loginItems.setCanChange(true);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    QCheckBox *box = Access::launchAtLogin(preferences);
    EXPECT_TRUE(box->isEnabled());
    preferences.show();
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_EQ(m_loginItems.requests(), QList<bool>{true});
    EXPECT_TRUE(m_loginItems.isEnabled());
    EXPECT_TRUE(m_log.lines().isEmpty());

    // From here a change is still recorded as a request but not carried out. The click below asks
    // for false while the login item stays enabled, so the box and the real state differ.
    m_loginItems.setFailure(QStringLiteral("autostart folder is read-only"));
    box->click();
    EXPECT_EQ(m_loginItems.requests(), (QList<bool>{true, false}));
    EXPECT_EQ(m_log.lines(), QStringList{QStringLiteral(
                                 "Tandrel: launch-at-login change failed: autostart folder is "
                                 "read-only")});
    EXPECT_FALSE(box->isChecked()) << "the box keeps the user's state until the next refresh";

    // The window is already visible, but show() refreshes the controls all the same.
    preferences.show();
    EXPECT_TRUE(box->isChecked()) << "the refresh shows the login item's real state";
}

} // namespace

namespace {

TEST_F(PreferencesWindowTest, TheHintIsReadableInLightAndDarkPalettes)
{
    // The two ends of the contrast scale. By the WCAG formula black on white gives (1 + 0.05) / (0
    // + 0.05) = 21, and two equal colours give 1.
    EXPECT_NEAR(TextStyle::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(TextStyle::contrastRatio(Qt::gray, Qt::gray), 1.0, 0.01);

    auto store = makeStore(0);
    PreferencesWindowController preferences(*store, m_loginItems, m_log, m_hotKeys);
    QWidget *window = Access::window(preferences);
    const QPalette original = window->palette();
    struct Case
    {
        const char *name;
        QColor text;
        QColor background;
        // Whether the hint should have a colour other than the theme's text colour.
        bool muted;
    };
    // A theme whose own text falls short gets its text colour, the most readable there is.
    for (const Case &c :
         {Case{"light", QColor(0, 0, 0), QColor(239, 239, 239), true},
          Case{"dark", QColor(235, 235, 240), QColor(40, 40, 44), true},
          Case{"low contrast theme", QColor(90, 90, 90), QColor(200, 200, 200), false}}) {
        // Each case starts from the untouched palette, so no colour carries over from the one
        // before.
        QPalette palette = original;
        palette.setColor(QPalette::WindowText, c.text);
        palette.setColor(QPalette::Window, c.background);
        window->setPalette(palette);
        // Read straight after setPalette(), with no event loop in between, so the hint has to take
        // its new colour while the palette change is being delivered.
        const QColor hint = Access::hint(preferences)->palette().color(QPalette::WindowText);
        // The smaller value applies, because a hint cannot be asked to beat the theme's own text.
        // Grey 90 on grey 200 has a contrast of only about 4.1, and a hint in that same colour
        // meets the limit exactly.
        EXPECT_GE(
            TextStyle::contrastRatio(hint, c.background),
            std::min(TextStyle::minimumContrast, TextStyle::contrastRatio(c.text, c.background)))
            << c.name;
        // Contrast alone would also pass for a hint that copied the text colour everywhere. The
        // light and dark cases therefore require a different colour, and the low contrast case the
        // same one.
        EXPECT_EQ(hint != c.text, c.muted) << c.name;
    }
}

} // namespace
