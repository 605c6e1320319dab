/*
 * Drives the control service through its public calls and checks the results against the history
 * store, the clipboard and key fakes and the popup that the shared fixture supplies. Entries go in
 * through the fixture's helpers, commands go through m_service, and most effects are read back
 * from the store or the fakes rather than from the service. Commands name an entry by the text
 * form of its id. Tests that count the announcements made by commands attach their signal spy
 * after adding the entries, so the count covers only those commands.
 */
#include "control/ControlService.h"
#include "PopupTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include "AppTestSupport.h"

namespace {

class ControlServiceTest : public PopupTestSupport::PopupFixture
{
protected:
    void SetUp() override
    {
        PopupFixture::SetUp();
        // m_app comes from the base fixture, so its SetUp has to run first. The pointer is
        // borrowed; nothing in this class deletes it.
        m_service = m_app->control();
    }
    static QString idText(const ClipItem &item) { return formatHistoryUuid(item.id); }
    // Searches the store afresh and returns a copy, so a test sees the present state and not the
    // snapshot it got when adding. An id that is no longer in the history gives nullopt.
    std::optional<ClipItem> stored(const QUuid &id) const
    {
        for (const ClipItem &item : m_store->items())
            if (item.id == id)
                return item;
        return std::nullopt;
    }

    ControlService *m_service = nullptr;
};

TEST_F(ControlServiceTest, ListDescribesEveryEntryInHistoryOrder)
{
    const ClipItem pinned = addPinned(QStringLiteral("pinned   text\nwith lines"));
    const ClipItem older = addText(QStringLiteral("older"));
    const ClipItem newer = addText(QStringLiteral("newer"));

    const EntryList entries = m_service->List();
    ASSERT_EQ(entries.size(), 3);
    struct Expected
    {
        ClipItem item;
        int position;
    };
    // The pinned entry was added first yet is listed last: the unpinned ones come newest first at
    // positions 1 and 2, and the pinned one follows at 3.
    const Expected expected[] = {{newer, 1}, {older, 2}, {stored(pinned.id).value(), 3}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap &entry = entries.at(i);
        const ClipItem &item = expected[i].item;
        EXPECT_EQ(entry.value("id").toString(), idText(item));
        EXPECT_EQ(entry.value("kind").toString(), "text");
        EXPECT_EQ(entry.value("preview").toString(), item.preview());
        EXPECT_EQ(entry.value("pinned").toBool(), item.pinned);
        EXPECT_EQ(entry.value("letter").toString(), item.shortcutLetter.value_or(QString()));
        EXPECT_EQ(entry.value("position").toInt(), expected[i].position);
        EXPECT_EQ(entry.value("createdAt").toString(), formatHistoryDate(item.createdAt));
        EXPECT_EQ(entry.value("lastUsedAt").toString(), formatHistoryDate(item.lastUsedAt));
        // The key is left out for unpinned entries rather than sent empty.
        EXPECT_EQ(entry.contains("pinnedAt"), item.pinned);
    }
    // The comparisons in the loop would also hold if both sides were empty, so the pinned entry
    // must really have a letter. The next check does the same for the line break, which the text
    // has and the preview must not.
    EXPECT_FALSE(entries.at(2).value("letter").toString().isEmpty());
    EXPECT_FALSE(entries.at(2).value("preview").toString().contains('\n'));
}

TEST_F(ControlServiceTest, SearchKeepsTheListPositions)
{
    addText(QStringLiteral("apple pie"));
    addText(QStringLiteral("banana"));
    addText(QStringLiteral("cherry"));

    const EntryList entries = m_service->Search(QStringLiteral("apple"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().value("preview").toString(), "apple pie");
    // The match was added first and two newer entries stand above it, so it keeps position 3 of
    // the full list although it is the only result.
    EXPECT_EQ(entries.first().value("position").toInt(), 3);
}

TEST_F(ControlServiceTest, CopyWritesTheClipboardAndPastesOnlyWhenAsked)
{
    const ClipItem older = addText(QStringLiteral("older"));
    addText(QStringLiteral("newer"));
    Settings::setPasteDirectly(true);

    // The lower-cased id must find the entry too, whatever case formatHistoryUuid writes.
    m_service->Copy(idText(older).toLower(), false);
    ASSERT_NE(m_fakes.pasteboard.writtenData(), nullptr);
    EXPECT_EQ(m_fakes.pasteboard.writtenData()->text(), "older");
    EXPECT_EQ(m_store->items().first().id, older.id) << "a copied entry moves to the top";
    // A keystroke sent after a delay would be missed right after the call, so the absence is
    // checked only after a wait, with direct pasting switched on.
    QTest::qWait(300);
    EXPECT_TRUE(m_fakes.keys.pastes().isEmpty()) << "copy without paste sent a keystroke";

    // An explicit request pastes even with direct pasting switched off.
    Settings::setPasteDirectly(false);
    m_service->Copy(idText(older), true);
    processEventsUntil([this] { return !m_fakes.keys.pastes().isEmpty(); });
    EXPECT_EQ(m_fakes.keys.pastes().size(), 1);
}

TEST_F(ControlServiceTest, PinAndUnpinSetTheStateWhateverItWas)
{
    const ClipItem item = addText(QStringLiteral("text"));
    QSignalSpy changes(m_service, &ControlService::HistoryChanged);

    // Each call is made twice because a toggle would pass a single one: two toggles would leave
    // the entry unpinned here.
    m_service->Pin(idText(item));
    m_service->Pin(idText(item));
    EXPECT_TRUE(stored(item.id)->pinned);
    m_service->Unpin(idText(item));
    m_service->Unpin(idText(item));
    EXPECT_FALSE(stored(item.id)->pinned);
    EXPECT_EQ(changes.count(), 2) << "only real changes are announced";
}

TEST_F(ControlServiceTest, UnknownIdsChangeNothing)
{
    const ClipItem item = addText(QStringLiteral("kept"));
    QSignalSpy changes(m_service, &ControlService::HistoryChanged);
    // Well formed but not in the history; the loop adds an id that cannot be parsed and an empty
    // one.
    const QString unknown = QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF");

    for (const QString &id : {unknown, QStringLiteral("not an id"), QString()}) {
        m_service->Copy(id, true);
        m_service->Pin(id);
        m_service->Delete(id);
    }
    EXPECT_EQ(m_store->items().size(), 1);
    EXPECT_FALSE(m_store->items().first().pinned);
    EXPECT_EQ(m_fakes.pasteboard.writeCount(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(m_store->items().first().id, item.id);
}

TEST_F(ControlServiceTest, DeleteAndClearUnpinnedAnnounceTheChange)
{
    const ClipItem gone = addText(QStringLiteral("gone"));
    addText(QStringLiteral("cleared"));
    const ClipItem pinned = addPinned(QStringLiteral("pinned"));
    QSignalSpy changes(m_service, &ControlService::HistoryChanged);

    m_service->Delete(idText(gone));
    EXPECT_FALSE(stored(gone.id));
    m_service->ClearUnpinned();
    ASSERT_EQ(m_store->items().size(), 1);
    EXPECT_EQ(m_store->items().first().id, pinned.id);
    // One announcement for each of the two commands.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ControlServiceTest, CapturesAreAnnouncedToo)
{
    QSignalSpy changes(m_service, &ControlService::HistoryChanged);
    // The new entry appears only while events are processed, hence the wait before the store is
    // checked.
    m_pasteboard.setContent({{QStringLiteral("UTF8_STRING"), "copied"}});
    processEventsUntil([&] { return !m_store->items().isEmpty(); });
    ASSERT_EQ(m_store->items().size(), 1);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ControlServiceTest, PopupCommands)
{
    m_service->Show();
    EXPECT_TRUE(m_popup->isVisible());
    m_service->Toggle();
    EXPECT_FALSE(m_popup->isVisible());
}

} // namespace
