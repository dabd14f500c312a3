// The settings panel's pages over the every-kind collection on a fake clock: the root
// page's name and description saves, its entries and deletion, the visibility page's
// toggles and reorders, the share format page's saves and the AI reading page.
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/collection/settings/AiAutopilotPageState.h"
#include "features/collection/settings/FieldConfigPageState.h"
#include "features/collection/settings/FieldsPageState.h"
#include "features/collection/settings/RecordIdPageState.h"
#include "features/collection/settings/SettingsPageState.h"
#include "features/collection/settings/ShareFormatPageState.h"
#include "features/collection/settings/VisibilityPageState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/collection/models/ValidationScheme.h"
#include "tests/features/collection/ScopeFixture.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "core/themes/ThemeColors.h"
#include "tests/support/ScopedTheme.h"
#include "core/ui/BuddyItem.h"

#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellum::test {
namespace collection_settings_pages_test {

using namespace collection;
using namespace std::chrono_literals;
using Properties = CollectionListPorts::Properties;

//! The open collection c1 with a host whose saves are recorded: a save that succeeds
//! stores the collection and tells the scope, as the collection service does.
class SettingsPagesTest : public ScopeTest
{
protected:
    // Opens the scope and waits for its collection, then builds a host whose ports record what the
    // pages ask for. The lambdas read the fixture's members when they are called, so a test may
    // set m_failSaves or the agent flags after this has run. A port has to be set before the host
    // is made, because the host takes the whole set by move.
    void SetUp() override
    {
        ScopeTest::SetUp();
        m_scope = openScope();
        ASSERT_TRUE(eventually([&] { return m_scope->hasCollection(); }));
        // The local variable hides the base fixture's ports() from its own initializer on, so the
        // call needs this-> to reach the method.
        CollectionFeatureHost::Ports ports = onlineHostPorts(this->ports());
        // As the service does, the changes apply to the collection as stored by then.
        ports.settings.editCollection = [this](QString uid, Collection::Changes changes) -> Future<Collection> {
            EXPECT_EQ(uid, m_collection->uid());
            // The copy is built from the collection stored at the time of the call, not from one
            // the page remembers. A save that sends just a name therefore keeps a description that
            // arrived in the meantime.
            const Collection c = m_collection->copyWith(changes);
            m_changes.push_back(changes);
            m_updates.push_back(c);
            // The attempt is recorded before this check, and the failure returns before anything
            // is stored. A failed save followed by a retry gives two entries in m_updates and one
            // change of the collection.
            if (m_failSaves)
                return Future<Collection>::failed(std::make_exception_ptr(RecoverableError("offline")));
            // The collection is stored and the scope told before the future is handed back, so a
            // page sees its own change arrive from the scope before it can handle the end of its
            // save.
            changeElsewhere(c);
            return Future<Collection>::ready(c);
        };
        ports.settings.reorderFields = [this](QString uid, QStringList order) -> Future<Collection> {
            EXPECT_EQ(uid, m_collection->uid());
            m_fieldOrders.push_back(order);
            if (m_failSaves)
                return Future<Collection>::failed(std::make_exception_ptr(RecoverableError("offline")));
            std::vector<SchemaFieldPtr> fields;
            for (const SchemaFieldPtr& field : m_collection->fields()) {
                SchemaField::Changes changes;
                // The position in the order becomes the index: for the order c, a, b the field a
                // gets 1. A uid that the order lacks would get -1, so the page has to send the
                // uids of all schema fields. The vector itself keeps its sequence; the indexes
                // alone carry the new order.
                changes.index = int(order.indexOf(field->uid()));
                fields.push_back(field->copyWith(changes));
            }
            Collection::Changes changes;
            changes.fields = fields;
            changeElsewhere(m_collection->copyWith(changes));
            return Future<Collection>::ready(*m_collection);
        };
        ports.settings.showError = [this](QString text) { m_errors << text; };
        // Creating and updating a field just records it and answers with the same field. The
        // stored collection stays as it is, so tests look for the result in m_createdFields and
        // m_updatedFields.
        ports.settings.createField = [this](SchemaFieldPtr f) {
            m_createdFields.push_back(f);
            return Future<SchemaFieldPtr>::ready(f);
        };
        ports.settings.updateField = [this](SchemaFieldPtr f) {
            m_updatedFields.push_back(f);
            return Future<SchemaFieldPtr>::ready(f);
        };
        ports.settings.hasAutopilotAgent = [this] { return m_agent; };
        // The three flags build on each other: an agent exists, it is enabled, it watches the
        // collection. This port needs the first two, autopilotOn below needs all three, so the
        // tests can tell an agent that is on from one that reads this collection.
        ports.settings.autopilotEnabled = [this] { return m_agent && m_agentEnabled; };
        ports.settings.scrollAutopilotTo = [this](QString uid) { m_scrolledTo = uid; };
        ports.list.autopilotOn = [this](QString) { return m_agent && m_agentEnabled && m_watches; };
        ports.list.collections = [this] { return std::vector<Collection>{*m_collection}; };
        // Deletion is recorded and reported as done, but the fixture's collection stays in place,
        // so a test can go on using it afterwards.
        ports.list.deleteCollection = [this](QString uid) -> Future<void> {
            m_deleted << uid;
            return Future<void>::ready();
        };
        ports.list.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties& properties) {
            // Events are kept under their wire names, so the expectations check the strings that
            // are sent and not the enumerators.
            const std::string event = analytics::wireName(tracked).toStdString();
            m_events.emplace_back(event, properties);
        };
        ports.screen.navigate = [this](QString location) { m_locations << location; };
        m_host = std::make_unique<CollectionFeatureHost>(std::move(ports));
    }
    void TearDown() override
    {
        // The scope is closed before the base fixture takes down what it was opened on. Left to
        // the destructor, it would live on past the base TearDown.
        m_scope.reset();
        ScopeTest::TearDown();
    }

    // Gives a changed copy and stores nothing. A test passes the copy to changeElsewhere to play a
    // change that comes from outside the page.
    Collection with(Collection::Changes changes) const { return m_collection->copyWith(changes); }
    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> out;
        for (const auto& [name, properties] : m_events)
            out.push_back(name);
        return out;
    }

    std::unique_ptr<CollectionScopeState> m_scope;
    std::unique_ptr<CollectionFeatureHost> m_host;
    // The collections as the pages tried to save them, failed attempts included, so its size
    // counts attempts and not successes.
    std::vector<Collection> m_updates;
    // What each attempt sent, added together with the entry in m_updates. An unset member means
    // the page left that property alone, which the finished copy cannot show. The rename test
    // clears m_updates alone, so the two no longer pair up there.
    std::vector<Collection::Changes> m_changes;
    std::vector<QStringList> m_fieldOrders;
    std::vector<SchemaFieldPtr> m_createdFields;
    std::vector<SchemaFieldPtr> m_updatedFields;
    std::vector<std::pair<std::string, Properties>> m_events;
    QStringList m_errors;
    QStringList m_deleted;
    QStringList m_locations;
    QString m_scrolledTo;
    // Makes collection edits and reorders fail. Creating or updating a field and deleting the
    // collection succeed whatever its value.
    bool m_failSaves = false;
    bool m_agent = false;
    bool m_agentEnabled = false;
    bool m_watches = false;
};

//! The root page over the fixture's host and scope.
std::unique_ptr<SettingsPageState> settingsPage(CollectionFeatureHost* host, CollectionScopeState* scope)
{
    auto page = std::make_unique<SettingsPageState>();
    // The page borrows both pointers. The fixture owns the host and the scope, and a page is a
    // local of its test, so it goes before them.
    page->setHost(host);
    page->setScope(scope);
    return page;
}

// --- the root page ---

TEST_F(SettingsPagesTest, ANameIsStoredTrimmed500msAfterTheLastKeystroke)
{
    // The clock is not handed to the page; it works by being there. It is made before the page, so
    // the page's waits run on it from the start, and it goes after the page.
    async::FakeClock clock;
    auto page = settingsPage(m_host.get(), m_scope.get());
    const QString description = m_collection->description();
    page->editName(QStringLiteral("  New"));
    clock.advance(300ms);
    // The second edit comes at 300 ms and moves the save from 500 to 800 ms. At 300 + 499 = 799 ms
    // nothing is stored yet, and the last millisecond triggers it.
    page->editName(QStringLiteral("  New name  "));
    clock.advance(499ms);
    EXPECT_TRUE(m_updates.empty()) << "each keystroke starts the wait again";
    clock.advance(1ms);
    // Lets the end of the save run, without which lastSavedName could still give the old name.
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    EXPECT_EQ(m_updates[0].name(), QStringLiteral("New name"));
    EXPECT_EQ(m_updates[0].description(), description);
    // Only the name goes: another page's save on its way meanwhile keeps what it changed.
    EXPECT_FALSE(m_changes[0].description || m_changes[0].fields || m_changes[0].prefix || m_changes[0].primaryField
                 || m_changes[0].shareFormat || m_changes[0].media);
    EXPECT_EQ(page->name(), QStringLiteral("  New name  ")) << "the input keeps its blanks";
    EXPECT_EQ(page->lastSavedName(), QStringLiteral("New name"));
    // Leaving flushes an unsaved edit. The input still reads "  New name  " while "New name" is
    // saved, so the two have to be compared trimmed, or leaving would store the same name again.
    page->leave();
    EXPECT_EQ(m_updates.size(), 1u) << "nothing is left to save";
}

TEST_F(SettingsPagesTest, AnEmptyTextShowsItsErrorAndIsNeverStored)
{
    async::FakeClock clock;
    auto page = settingsPage(m_host.get(), m_scope.get());
    EXPECT_TRUE(page->nameError().isEmpty());
    // Three blanks trim to nothing and count as a missing name, just like an empty text.
    page->editName(QStringLiteral("   "));
    EXPECT_EQ(page->nameError(), QStringLiteral("collections.name_required")) << "at once, before any save";
    page->editDescription(QString());
    EXPECT_EQ(page->descriptionError(), QStringLiteral("collections.field_description_required"));
    // The three ways that otherwise lead to a save are tried in turn: the wait runs out, the input
    // loses the focus, the page is left. None may send the blank name or the empty description.
    clock.advance(600ms);
    page->setNameFocused(false);
    page->leave();
    settle();
    EXPECT_TRUE(m_updates.empty());
}

TEST_F(SettingsPagesTest, ADescriptionAloneKeepsTheCurrentNameAndFocusLossSavesOnce)
{
    async::FakeClock clock;
    auto page = settingsPage(m_host.get(), m_scope.get());
    const QString name = m_collection->name();
    page->setDescriptionFocused(true);
    page->editDescription(QStringLiteral("What the team buys"));
    clock.advance(200ms);
    // The focus goes 200 ms into the wait, so 300 ms of the timer are left. The later step of one
    // second runs well past that point and would expose a timer that was not cancelled.
    page->setDescriptionFocused(false);
    settle();
    ASSERT_EQ(m_updates.size(), 1u) << "losing the focus saves at once";
    EXPECT_EQ(m_updates[0].name(), name);
    EXPECT_EQ(m_updates[0].description(), QStringLiteral("What the team buys"));
    EXPECT_FALSE(m_changes[0].name) << "the name is left as stored";
    clock.advance(1s);
    settle();
    EXPECT_EQ(m_updates.size(), 1u) << "the cancelled timer saves nothing more";
}

TEST_F(SettingsPagesTest, LeavingThePageSavesAnEditOfTheLast500ms)
{
    async::FakeClock clock;
    auto page = settingsPage(m_host.get(), m_scope.get());
    page->editName(QStringLiteral("Orders"));
    clock.advance(100ms);
    // The page is destroyed 100 ms into the wait without leave() being called, so its destruction
    // has to send the edit. The result is read from the fixture, which outlives the page.
    page.reset();
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    EXPECT_EQ(m_updates[0].name(), QStringLiteral("Orders"));
}

TEST_F(SettingsPagesTest, ARenameFromElsewhereReachesOnlyAnUnfocusedInputWithoutUnsavedEdits)
{
    // A rename from elsewhere is taken over when neither the focus nor an unsaved edit stands in
    // the way. Each of the two is tried alone, so a page that checked just one of them fails a
    // case.
    struct Case
    {
        const char* what;
        bool focused;
        bool unsavedEdit;
        bool applied;
    };
    for (const Case& c : {Case{"clean and unfocused", false, false, true}, Case{"focused", true, false, false},
                          Case{"holding an unsaved edit", false, true, false}}) {
        SCOPED_TRACE(c.what);
        async::FakeClock clock;
        auto page = settingsPage(m_host.get(), m_scope.get());
        // Read anew in each round, because the renames of the earlier rounds stay in the stored
        // collection.
        const QString before = page->name();
        page->setNameFocused(c.focused);
        if (c.unsavedEdit)
            page->editName(QStringLiteral("Mine"));
        Collection::Changes rename;
        // The case's text makes each new name different from the one stored by the round before,
        // so the change is a real one every time.
        rename.name = QStringLiteral("Theirs ") + QString::fromLatin1(c.what);
        changeElsewhere(with(rename));
        EXPECT_EQ(page->name(), c.applied ? *rename.name : (c.unsavedEdit ? QStringLiteral("Mine") : before));
        if (c.unsavedEdit) {
            // The edit's wait is still running after the foreign rename, and its save then
            // replaces their name with "Mine".
            clock.advance(500ms);
            settle();
            ASSERT_FALSE(m_updates.empty());
            EXPECT_EQ(m_updates.back().name(), QStringLiteral("Mine")) << "the user's text is what is stored";
        }
        page->leave();
        // Emptied so that back() in a later round cannot find a save of an earlier one.
        m_updates.clear();
    }
}

TEST_F(SettingsPagesTest, AFailedSaveIsShownAndTheTextGoesAgainAtTheNextFocusLoss)
{
    async::FakeClock clock;
    auto page = settingsPage(m_host.get(), m_scope.get());
    const QString stored = m_collection->name();
    m_failSaves = true;
    page->setNameFocused(true);
    page->editName(QStringLiteral("Renamed"));
    // The attempt is recorded although it fails, so there is one entry here and a second after the
    // retry.
    clock.advance(500ms);
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("common.error_occurred")});
    EXPECT_EQ(page->lastSavedName(), stored) << "nothing counts as saved";

    // A sync that brings the old name does not wipe the edit that did not reach the store.
    Collection::Changes other;
    // with() starts from the stored collection, and the failed save did not change that. The
    // pushed copy therefore carries the old name together with the new description.
    other.description = QStringLiteral("synced");
    changeElsewhere(with(other));
    EXPECT_EQ(page->name(), QStringLiteral("Renamed"));

    m_failSaves = false;
    // No key is pressed between the failure and this call, so what goes out is the text that
    // failed. The page has to keep treating it as unsaved for that.
    page->setNameFocused(false);
    settle();
    ASSERT_EQ(m_updates.size(), 2u);
    EXPECT_EQ(m_updates[1].name(), QStringLiteral("Renamed"));
    EXPECT_EQ(page->lastSavedName(), QStringLiteral("Renamed"));
}

TEST_F(SettingsPagesTest, TheEntriesFollowTheCollectionAndTheLayout)
{
    auto page = settingsPage(m_host.get(), m_scope.get());
    const int fields = int(m_collection->fields().size());
    EXPECT_EQ(page->fieldsCount(), fields + 5);
    EXPECT_TRUE(page->showExport());
    EXPECT_EQ(page->layoutLabel(), QStringLiteral("Table"));
    EXPECT_EQ(page->visibilityTitle(), QStringLiteral("Table Visibility"));
    EXPECT_EQ(page->visibleCount(), int(m_scope->visibleTableFields().size()));

    QSignalSpy entries(page.get(), &SettingsPageState::entriesChanged);
    // The spy asks for at least one notification, so the page may send several for one change.
    // What counts is that the label, the title and the count are read anew after it.
    m_scope->setLayout(CollectionLayout::gallery);
    EXPECT_GE(entries.count(), 1);
    EXPECT_EQ(page->layoutLabel(), QStringLiteral("Gallery"));
    EXPECT_EQ(page->visibilityTitle(), QStringLiteral("Gallery Visibility"));
    EXPECT_EQ(page->visibleCount(), int(m_scope->visibleGalleryFields().size()));

    Collection::Changes none;
    // An empty list that is set means no fields, while an unset member would leave the fields
    // alone. The five left in the count are built in, and without a schema field the export entry
    // goes.
    none.fields = std::vector<SchemaFieldPtr>();
    changeElsewhere(with(none));
    EXPECT_EQ(page->fieldsCount(), 5) << "the five built-in fields, not the record number";
    EXPECT_FALSE(page->showExport());
}

TEST_F(SettingsPagesTest, DeletingFromSettingsClosesThePanelAndUsesTheListsFlow)
{
    auto page = settingsPage(m_host.get(), m_scope.get());
    QSignalSpy closed(page.get(), &SettingsPageState::closeRequested);
    // An invalid QVariant is the answer of a dialog that was dismissed. It takes the path of a
    // refusal: the cancellation is tracked, and the panel stays open with nothing deleted.
    page->answerDelete(QVariant());
    settle();
    EXPECT_EQ(eventNames(), std::vector<std::string>{"collection_delete_cancelled"}) << "dismissed counts as cancelled";
    EXPECT_EQ(m_events[0].second.value("method"), "settings");
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(m_deleted.isEmpty());

    // A confirmed deletion closes the panel, goes to the list of collections, deletes and tracks.
    // The cancelled event is still first in m_events, so the new one is read from the back.
    page->answerDelete(QVariant(true));
    settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(m_locations, QStringList{QStringLiteral("/home/collections")});
    EXPECT_EQ(m_deleted, QStringList{QStringLiteral("c1")});
    EXPECT_EQ(eventNames().back(), "collection_deleted");
    EXPECT_EQ(m_events.back().second.value("method"), "settings");
    EXPECT_TRUE(m_events.back().second.contains("days_since_created"));
}

// --- the visibility page ---

std::unique_ptr<VisibilityPageState> visibilityPage(CollectionFeatureHost* host, CollectionScopeState* scope)
{
    auto page = std::make_unique<VisibilityPageState>();
    page->setHost(host);
    page->setScope(scope);
    return page;
}

QVariantMap rowOf(const VisibilityPageState& page, const QString& key)
{
    // The map is a copy of the row at this moment, so a test calls this again after a toggle. A
    // key without a row gives an empty map, whose "checked" and "canChange" both read as false.
    for (const QVariant& row : page.rows())
        if (row.toMap().value(QStringLiteral("key")).toString() == key)
            return row.toMap();
    return {};
}

TEST_F(SettingsPagesTest, TheGalleryShowsTheRecordNumberAndAtMostSixOtherFields)
{
    auto page = visibilityPage(m_host.get(), m_scope.get());
    m_scope->setLayout(CollectionLayout::gallery);
    // The set holds seven keys, the record number and fields 0 to 5. The limit of six counts the
    // other fields alone, so this is a full gallery.
    QStringList six{QStringLiteral("recordId")};
    for (int i = 0; i < 6; ++i)
        six << field(i)->uid();
    m_scope->setVisibleGalleryFields(six);
    const QVariantMap recordId = rowOf(*page, QStringLiteral("recordId"));
    EXPECT_TRUE(recordId.value(QStringLiteral("checked")).toBool());
    EXPECT_FALSE(recordId.value(QStringLiteral("editable")).toBool());
    // Field 6 is the seventh field and hidden. At the limit a hidden field cannot be turned on,
    // while a shown one such as field 0 can still be turned off, otherwise a full gallery could
    // not be changed.
    const QVariantMap hidden = rowOf(*page, field(6)->uid());
    EXPECT_FALSE(hidden.value(QStringLiteral("canChange")).toBool()) << "the limit is reached";
    EXPECT_TRUE(rowOf(*page, field(0)->uid()).value(QStringLiteral("canChange")).toBool());

    page->toggle(field(6)->uid(), true);
    EXPECT_EQ(m_scope->visibleGalleryFields(), six) << "a seventh field is refused";
    // Hiding field 0 leaves five fields beside the record number, so field 6 may now take the free
    // place.
    page->toggle(field(0)->uid(), false);
    EXPECT_TRUE(rowOf(*page, field(6)->uid()).value(QStringLiteral("canChange")).toBool());
    page->toggle(field(6)->uid(), true);
    EXPECT_EQ(m_scope->visibleGalleryFields().last(), field(6)->uid()) << "an added field goes to the end";
    EXPECT_FALSE(m_saved.empty()) << "each toggle stores the sets";

    m_scope->setLayout(CollectionLayout::table);
    EXPECT_TRUE(rowOf(*page, QStringLiteral("recordId")).value(QStringLiteral("editable")).toBool())
        << "the table's record-number column can be hidden";
    page->toggle(QStringLiteral("recordId"), false);
    EXPECT_FALSE(m_scope->visibleTableFields().contains(QStringLiteral("recordId")));
}

TEST_F(SettingsPagesTest, AReorderRenumbersTheSchemaFieldsInOneWrite)
{
    // Stored indexes with gaps: every field is renumbered by the first reorder.
    std::vector<SchemaFieldPtr> gapped;
    for (const SchemaFieldPtr& f : m_collection->fields()) {
        SchemaField::Changes changes;
        // Doubling turns 0, 1, 2 into 0, 2, 4. The order stays the same, but a reorder that wrote
        // just the moved row would leave gaps.
        changes.index = f->index() * 2;
        gapped.push_back(f->copyWith(changes));
    }
    Collection::Changes changes;
    changes.fields = gapped;
    changeElsewhere(with(changes));
    auto page = visibilityPage(m_host.get(), m_scope.get());
    const QStringList before = page->keys();
    const int n = int(gapped.size());

    // Row 0 is the record number and the schema fields follow from row 1, so this moves the third
    // schema field to the first place: a, b, c becomes c, a, b.
    page->move(3, 1);
    ASSERT_EQ(m_fieldOrders.size(), 1u) << "one write and one push";
    const QStringList after = page->keys();
    // mid(1, n) cuts off the record number in front and the built-in fields behind, since neither
    // belongs in the order that is written.
    EXPECT_EQ(m_fieldOrders[0], after.mid(1, n)) << "the page's order of every schema field goes";
    EXPECT_EQ(after[1], before[3]);
    EXPECT_EQ(after[2], before[1]);
    std::vector<int> indexes;
    for (const SchemaFieldPtr& f : m_collection->fields())
        indexes.push_back(f->index());
    // The fields may be stored in any sequence, so the indexes are sorted first. Comparing them
    // with 0 to n-1 then finds a gap as well as a duplicate.
    std::sort(indexes.begin(), indexes.end());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(indexes[std::size_t(i)], i) << "indexes 0..n-1";
    QStringList stored;
    // This order is built from the stored collection without the page, so it shows that the write
    // holds the new order and not just the page's own list. Items without a schema field are
    // skipped.
    for (const CollectionFieldItem& item : CollectionFieldItem::buildList(*m_collection))
        if (item.schemaField())
            stored << item.key();
    EXPECT_EQ(stored, after.mid(1, n)) << "the stored order is the page's";
}

TEST_F(SettingsPagesTest, OnlySchemaFieldsMoveAndOnlyAmongThemselves)
{
    auto page = visibilityPage(m_host.get(), m_scope.get());
    const QStringList keys = page->keys();
    const int n = int(m_collection->fields().size());
    // The rows are the record number at 0, the schema fields at 1 to n and five built-in fields
    // from n + 1 on. A landsAt of -1 marks a move that must change nothing and write nothing.
    struct Case
    {
        const char* what;
        int from;
        int to;
        int landsAt;
    };
    // A target outside the schema fields is pulled to the nearest end of their range: row 0
    // becomes 1, and n + 4 becomes n. A row outside that range cannot be moved at all.
    for (const Case& c : {Case{"the record number stays", 0, 3, -1}, Case{"a built-in field stays", n + 1, 1, -1},
                          Case{"above the record number is first", 2, 0, 1},
                          Case{"below the built-in fields is last", 1, n + 4, n}}) {
        SCOPED_TRACE(c.what);
        // Earlier cases have already changed the order, so the row to move is looked up in the
        // list as it is now.
        const QStringList start = page->keys();
        const QString moved = start.value(c.from);
        // Cleared so that the size checked below counts the writes of this case alone.
        m_fieldOrders.clear();
        page->move(c.from, c.to);
        if (c.landsAt < 0) {
            EXPECT_EQ(page->keys(), start);
            EXPECT_TRUE(m_fieldOrders.empty());
        } else {
            EXPECT_EQ(page->keys().value(c.landsAt), moved);
            EXPECT_EQ(m_fieldOrders.size(), 1u);
        }
    }
    EXPECT_EQ(page->keys().first(), QStringLiteral("recordId"));
    // Compared with the keys from before the first case: after every move the built-in fields
    // still follow in their first order.
    EXPECT_EQ(page->keys().mid(n + 1), keys.mid(n + 1));
}

TEST_F(SettingsPagesTest, AFailedReorderShowsTheErrorAndTheStoredOrder)
{
    auto page = visibilityPage(m_host.get(), m_scope.get());
    const QStringList stored = page->keys();
    m_failSaves = true;
    // The port fails before it stores anything. Once the failure has run through, the page has to
    // show the stored order again and end its reordering state.
    page->move(3, 1);
    settle();
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("common.error_occurred")});
    EXPECT_FALSE(page->reordering());
    EXPECT_EQ(page->keys(), stored);
}

// --- the share format page ---

TEST_F(SettingsPagesTest, TheShareFormatIsSavedAfterAPauseAndFlushedWhenThePageGoes)
{
    async::FakeClock clock;
    auto page = std::make_unique<ShareFormatPageState>();
    page->setHost(m_host.get());
    page->setScope(m_scope.get());
    const QString uid = field(0)->uid();
    page->insertField(uid);
    // The edit carries the whole new text and three positions, here all at its end. They are
    // worked out from the old text, so " ok" adds 3.
    page->edit(page->text() + QStringLiteral(" ok"), int(page->text().size()) + 3, int(page->text().size()) + 3,
               int(page->text().size()) + 3);
    clock.advance(499ms);
    EXPECT_TRUE(m_updates.empty());
    clock.advance(1ms);
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    // What is stored differs from what the editor shows: the field is written as its uid in double
    // braces, and the typed text follows it unchanged.
    EXPECT_EQ(m_updates[0].shareFormat(), QStringLiteral("{{") + uid + QStringLiteral("}} ok"));

    // A failed save is shown and goes again; a pending one is flushed when the page goes.
    m_failSaves = true;
    page->edit(page->text() + QStringLiteral("!"), int(page->text().size()) + 1, int(page->text().size()) + 1,
               int(page->text().size()) + 1);
    // Losing the focus sends the edit at once, so the clock does not have to move for the second
    // attempt, the one that fails.
    page->setFocused(false);
    settle();
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("common.error_occurred")});
    m_failSaves = false;
    // The text still ends in the "!" that failed to save, so adding "?" sends both. The attempts
    // add up to three: " ok", the failed "!", and "!?" when the page goes.
    page->edit(page->text() + QStringLiteral("?"), int(page->text().size()) + 1, int(page->text().size()) + 1,
               int(page->text().size()) + 1);
    clock.advance(100ms);
    page.reset();
    settle();
    ASSERT_EQ(m_updates.size(), 3u);
    EXPECT_EQ(m_updates.back().shareFormat(), QStringLiteral("{{") + uid + QStringLiteral("}} ok!?"));
}

TEST_F(SettingsPagesTest, AShareFormatChangedElsewhereWaitsForAnUnfocusedCleanEditor)
{
    async::FakeClock clock;
    ShareFormatPageState page;
    page.setHost(m_host.get());
    page.setScope(m_scope.get());
    page.setFocused(true);
    Collection::Changes theirs;
    theirs.shareFormat = QStringLiteral("From elsewhere");
    changeElsewhere(with(theirs));
    EXPECT_TRUE(page.text().isEmpty()) << "not while the editor has the focus";
    // The editor has changed nothing, so losing the focus saves nothing; otherwise the check for
    // no updates at the end would fail.
    page.setFocused(false);
    // The fixture's uids are not in token form, so this token names no field of it.
    theirs.shareFormat = QStringLiteral("Again {{16fd2706-8baf-433b-82eb-8c7fada847da}}");
    changeElsewhere(with(theirs));
    EXPECT_EQ(page.text(), QStringLiteral("Again [collections.settings_menu.share_format_removed_field]"));
    // The stored form keeps the token although the text shows a label in its place. If the label
    // were taken for the saved text, the page would see an edit where there is none and could
    // write the label over the token.
    EXPECT_EQ(page.lastSaved(), *theirs.shareFormat);
    EXPECT_TRUE(m_updates.empty()) << "loading is not an edit";
}

// --- the AI reading page ---

TEST_F(SettingsPagesTest, TurningAMediumOverSavesThePolicyAndTracksTheTimeSinceTheLastChange)
{
    async::FakeClock clock;
    AiAutopilotPageState page;
    page.setHost(m_host.get());
    page.setScope(m_scope.get());
    // The whole policy is sent, but the event names just the setting that differs. The third value
    // goes from true to false and is reported as reads_documents.
    Future<void> off = page.updateMedia(MediaPolicy{true, true, false});
    settle();
    ASSERT_TRUE(off.isReady());
    ASSERT_EQ(m_updates.size(), 1u);
    EXPECT_EQ(m_updates[0].media(), (MediaPolicy{true, true, false}));
    ASSERT_EQ(eventNames(), std::vector<std::string>{"autopilot_updated"});
    const Properties first = m_events[0].second;
    EXPECT_EQ(first.value("setting"), "reads_documents");
    EXPECT_EQ(first.value("from"), true);
    EXPECT_EQ(first.value("to"), false);
    EXPECT_EQ(first.value("entry_point"), "collection_settings");
    // The fixture's three agent flags are still false, so the event says that the autopilot is off
    // for this collection.
    EXPECT_EQ(first.value("autopilot_on"), false);
    // There is no earlier change to measure from, so the property is left out and not sent as 0.
    EXPECT_FALSE(first.contains("seconds_since_last_change"));
    EXPECT_FALSE(page.readsDocuments());

    clock.advance(30s);
    // The toggle turns the documents back on 30 seconds after the first change on the fake clock,
    // which gives the exact 30 below.
    page.toggle(QStringLiteral("pdf"));
    settle();
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[1].second.value("seconds_since_last_change"), 30);
    EXPECT_TRUE(page.readsDocuments());
}

TEST_F(SettingsPagesTest, AFailedPolicySaveTracksNothingAndTheOptionsReactAgain)
{
    AiAutopilotPageState page;
    page.setHost(m_host.get());
    page.setScope(m_scope.get());
    m_failSaves = true;
    // The failed save has to end the saving state, or the options would stay locked. No event goes
    // out, because nothing was changed in the store.
    page.toggle(QStringLiteral("image"));
    settle();
    EXPECT_FALSE(page.saving());
    EXPECT_TRUE(m_events.empty());
    m_failSaves = false;
    // The one event at the end belongs to this second toggle. Had the failed one been tracked as
    // well, there would be two.
    page.toggle(QStringLiteral("image"));
    settle();
    EXPECT_EQ(eventNames(), std::vector<std::string>{"autopilot_updated"});
}

TEST_F(SettingsPagesTest, TheFooterSaysWhetherTheAutopilotReadsTheCollectionAndLeadsToIt)
{
    AiAutopilotPageState page;
    page.setHost(m_host.get());
    page.setScope(m_scope.get());
    EXPECT_EQ(page.footerKey(), QStringLiteral("collections.autopilot.set_up"));
    // The flags are set on a page that already exists and no signal is sent, so footerKey has to
    // ask the host each time it is called.
    m_agent = true;
    m_agentEnabled = true;
    EXPECT_EQ(page.footerKey(), QStringLiteral("collections.autopilot.off")) << "an agent that does not watch it";
    m_watches = true;
    EXPECT_EQ(page.footerKey(), QStringLiteral("collections.autopilot.on"));

    page.opened();
    ASSERT_EQ(eventNames(), std::vector<std::string>{"autopilot_settings_opened"});
    EXPECT_EQ(m_events[0].second.value("is_on"), true);

    QSignalSpy closed(&page, &AiAutopilotPageState::closeRequested);
    // The way to the autopilot has three effects: the panel is asked to close, the autopilot page
    // is told to scroll to c1, and the location names the same collection in its query.
    page.openAutopilot();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(m_scrolledTo, QStringLiteral("c1"));
    EXPECT_EQ(m_locations, QStringList{QStringLiteral("/home/autopilot?tab=collections&entry=ai_reads&collection=c1")});

    page.learnMoreOpened();
    EXPECT_EQ(m_usage->lines().last(), QStringLiteral("count aiReadsInfoOpened"));
}

TEST(AiAutopilotPlacementTest, ThePopoverStaysEightFromTheEdges)
{
    // The insets use a QRectF as four plain numbers and not as a rectangle: x is the left inset, y
    // the top, width the right and height the bottom.
    struct Case
    {
        const char* what;
        QRectF anchor;
        double width;
        bool rtl;
        QRectF insets;
    };
    // The insets leave a popover 320 wide, 6 below the anchor. In the first case the button ends
    // at 624, so the left inset is 624 - 320 = 304 and the right one 1000 - 624 = 376. Near the
    // left edge 44 - 320 is negative, so the left becomes 8 and the right 1000 - 8 - 320 = 672. In
    // the overlay of 300 the left edge wins and the right inset is 300 - 8 - 320 = -28.
    for (const Case& c : {
             Case{"under the button's end", QRectF(600, 100, 24, 24), 1000, false, QRectF(304, 130, 376, 0)},
             Case{"near the left edge", QRectF(20, 100, 24, 24), 1000, false, QRectF(8, 130, 672, 0)},
             Case{"right to left starts at the button", QRectF(900, 100, 24, 24), 1000, true, QRectF(672, 130, 8, 0)},
             Case{"a narrow overlay", QRectF(100, 10, 24, 24), 300, false, QRectF(8, 40, -28, 0)},
             Case{"no anchor", QRectF(), 1000, false, QRectF()},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AiAutopilotPageState::belowAnchor(c.anchor, c.width, c.rtl), c.insets);
    }
}


// --- the fields page ---

QString tagsOf(const FieldsPageState& page, const QString& key)
{
    for (const QVariant& row : page.rows())
        if (row.toMap().value(QStringLiteral("key")).toString() == key)
            return row.toMap().value(QStringLiteral("tags")).toString();
    // A missing row gets a text of its own, so it cannot pass for a row without tags, which gives
    // an empty string.
    return QStringLiteral("(no row)");
}

TEST_F(SettingsPagesTest, TheFieldsPageTagsThePrimaryAndUniqueFields)
{
    FieldsPageState page;
    page.setHost(m_host.get());
    page.setScope(m_scope.get());
    const QVariantList rows = page.rows();
    // Six rows come on top of the schema fields: the record number and the five built-in fields.
    // The root page's count leaves out the record number and adds five.
    ASSERT_EQ(rows.size(), qsizetype(m_collection->fields().size() + 6));
    EXPECT_EQ(rows.first().toMap().value(QStringLiteral("step")).toString(), QStringLiteral("recordId"));
    EXPECT_EQ(rows[1].toMap().value(QStringLiteral("step")).toString(), QStringLiteral("editField"));
    EXPECT_TRUE(rows.last().toMap().value(QStringLiteral("step")).toString().isEmpty()) << "built-ins have no step";
    EXPECT_EQ(tagsOf(page, QStringLiteral("recordId")), QStringLiteral("collections.settings_menu.primary"));

    QSignalSpy changed(&page, &FieldsPageState::rowsChanged);
    std::vector<SchemaFieldPtr> fields = m_collection->fields();
    // The vector is a copy and the first field is replaced in it by a unique one, so the stored
    // collection changes just through the push below.
    fields[0] = fields[0]->withUnique(true);
    Collection::Changes primary;
    primary.fields = fields;
    primary.primaryField = std::optional<QString>(fields[0]->uid());
    changeElsewhere(with(primary));
    EXPECT_GE(changed.count(), 1);
    // The primary tag moves: the record number carries it while the collection names no primary
    // field, and loses it to the field named now. That field is also unique, so its two tags are
    // joined, primary first.
    EXPECT_EQ(tagsOf(page, QStringLiteral("recordId")), QString());
    EXPECT_EQ(tagsOf(page, fields[0]->uid()),
              QStringLiteral("collections.settings_menu.primary · collections.settings_menu.unique"));
}

// --- the record ID page ---

TEST_F(SettingsPagesTest, APrefixIsStoredTrimmedAndABlankOneNever)
{
    async::FakeClock clock;
    // Held by pointer so that the test can destroy the page in the middle of a wait further down.
    auto page = std::make_unique<RecordIdPageState>();
    page->setHost(m_host.get());
    page->setScope(m_scope.get());
    EXPECT_EQ(page->prefix(), m_collection->prefix());
    page->editPrefix(QStringLiteral("   "));
    // The full wait passes, so the blank prefix had its chance to be stored. It is refused, and
    // the next edit starts a wait of its own.
    clock.advance(500ms);
    settle();
    EXPECT_TRUE(m_updates.empty()) << "blanks are never stored";
    page->editPrefix(QStringLiteral(" INV "));
    clock.advance(499ms);
    EXPECT_TRUE(m_updates.empty());
    clock.advance(1ms);
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    EXPECT_EQ(m_updates[0].prefix(), QStringLiteral("INV"));

    // A failed save is shown and goes again; a pending prefix is saved when the page goes.
    m_failSaves = true;
    // This attempt fails but is recorded. With "INV" before it and "PO-" on destruction that makes
    // the three entries counted at the end.
    page->editPrefix(QStringLiteral("PO"));
    clock.advance(500ms);
    settle();
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("common.error_occurred")});
    m_failSaves = false;
    page->editPrefix(QStringLiteral("PO-"));
    // 400 ms of the wait are left when the page is destroyed, so the last prefix is sent by the
    // destruction and not by the timer.
    clock.advance(100ms);
    page.reset();
    settle();
    ASSERT_EQ(m_updates.size(), 3u);
    EXPECT_EQ(m_updates.back().prefix(), QStringLiteral("PO-"));
}

TEST_F(SettingsPagesTest, APrefixFromElsewhereWaitsForAnUnfocusedInputWithoutUnsavedEdits)
{
    async::FakeClock clock;
    RecordIdPageState page;
    page.setHost(m_host.get());
    page.setScope(m_scope.get());
    Collection::Changes theirs;
    page.setFocused(true);
    theirs.prefix = QStringLiteral("FOC");
    changeElsewhere(with(theirs));
    EXPECT_NE(page.prefix(), QStringLiteral("FOC")) << "not while the input has the focus";
    // The focus is given up before the edit, so that in the next step the unsaved edit is the one
    // thing that keeps the foreign prefix out.
    page.setFocused(false);
    page.editPrefix(QStringLiteral("MINE"));
    theirs.prefix = QStringLiteral("EDIT");
    changeElsewhere(with(theirs));
    EXPECT_EQ(page.prefix(), QStringLiteral("MINE")) << "not over an unsaved edit";
    clock.advance(500ms);
    settle();
    ASSERT_FALSE(m_updates.empty());
    EXPECT_EQ(m_updates.back().prefix(), QStringLiteral("MINE"));
    // "MINE" has been stored by now, so the input is clean and unfocused again and takes over the
    // next foreign prefix. A page that stayed marked as edited would still show "MINE".
    theirs.prefix = QStringLiteral("THEIRS");
    changeElsewhere(with(theirs));
    EXPECT_EQ(page.prefix(), QStringLiteral("THEIRS"));
}

TEST_F(SettingsPagesTest, TheRecordIdBecomesThePrimaryFieldAgain)
{
    // The primary field is stored before the page is made, so the page has to read it when it gets
    // its scope, without any change signal.
    Collection::Changes primary;
    primary.primaryField = std::optional<QString>(field(0)->uid());
    changeElsewhere(with(primary));
    RecordIdPageState page;
    page.setHost(m_host.get());
    page.setScope(m_scope.get());
    EXPECT_FALSE(page.recordIdIsPrimary());
    page.setAsPrimary();
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    // The record number is primary when the collection names no primary field. Going back to it
    // therefore clears the uid and does not store the key "recordId".
    EXPECT_FALSE(m_updates[0].primaryFieldUid().has_value());
    EXPECT_TRUE(page.recordIdIsPrimary());
}

// --- the pages as QML draws them ---

class SettingsViewsTest : public SettingsPagesTest
{
protected:
    std::unique_ptr<QObject> show(QQmlEngine& engine)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The host and the scope have to be in the context before the component is created,
        // because its bindings look them up then. QML just borrows them, and the engine has to
        // outlive the object returned here.
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), m_host.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testScope"), m_scope.get());
        QQmlComponent component(&engine);
        component.setData(kSettingsPanelQml, QUrl(QStringLiteral("qrc:/settings-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        // A QML error shows here with its text, and the caller then gets a null root.
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root;
    }
    //! Moves to the step \a name and waits until its page is in view.
    QQuickItem* open(QObject* root, const QString& name)
    {
        auto* window = qobject_cast<QQuickWindow*>(root);
        auto* settings = root->property("settings").value<QQuickItem*>();
        auto* controller = qobject_cast<CollectionSettingsController*>(settings->property("controller").value<QObject*>());
        controller->navigateToNamed(name);
        QQuickItem* page = nullptr;
        // A page exists before it is in place, and a click goes to a position in the window, so
        // clicking during the slide could miss. With three steps and a page 400 wide the offset
        // has to reach 800, and the page's left edge has to meet the panel's. Half a pixel of
        // difference is allowed for rounding.
        const bool shown = eventually([&] {
            page = findVisibleItem(window->contentItem(), QStringLiteral("settingsPage_") + name);
            // In view once the slide has ended and the row has placed the new page.
            return page && std::abs(settings->property("pageOffset").toReal() - (controller->count() - 1) * page->width()) < 0.5
                   && std::abs(page->mapToScene(QPointF(0, 0)).x() - settings->mapToScene(QPointF(0, 0)).x()) < 0.5;
        });
        EXPECT_TRUE(shown) << name.toStdString();
        // On a timeout the failure is noted and the last page found is still returned, or null
        // when there was none, so callers check it before use.
        return page;
    }
    void shoot(QQuickWindow* window, const QString& name) { saveShot(window, "PELLUM_SETTINGS_SHOTS", name); }
    //! The panel in a still light or dark theme; the theme and the engine outlive its window.
    struct ThemedPanel
    {
        // Members are destroyed in reverse order: the window first, then the engine, then the
        // theme. Moving the root up would leave its bindings with an engine that is gone.
        ScopedTheme theme;
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
    };
    std::unique_ptr<ThemedPanel> showThemed(bool dark, QObject* autopilot = nullptr)
    {
        auto panel = std::make_unique<ThemedPanel>();
        // The theme is set and given to the engine before show() creates the window, so the first
        // frame already has its colours. The autopilot goes into the context before that as well.
        panel->theme.theme.setDark(dark);
        panel->theme.giveTo(panel->engine);
        if (autopilot)
            panel->engine.rootContext()->setContextProperty(QStringLiteral("testAutopilot"), autopilot);
        panel->root = show(panel->engine);
        return panel;
    }
    static CollectionSettingsController* controllerOf(QObject* root)
    {
        auto* settings = root->property("settings").value<QQuickItem*>();
        return qobject_cast<CollectionSettingsController*>(settings->property("controller").value<QObject*>());
    }
    //! The field configuration page once it has slid into view (and holds \a part, when given).
    static QQuickItem* fieldPageInView(QObject* root, const QString& part = {})
    {
        // Unlike open(), this does not navigate; the caller has just opened a field through the
        // controller. The pages of all fields have the same object name, so a part that the former
        // page lacks keeps the wait from ending on a page that is still sliding out. On a timeout
        // the result is null.
        auto* window = qobject_cast<QQuickWindow*>(root);
        auto* settings = root->property("settings").value<QQuickItem*>();
        QQuickItem* page = nullptr;
        const bool shown = eventually([&] {
            page = findVisibleItem(window->contentItem(), QStringLiteral("settingsPage_editField"));
            return page && (part.isEmpty() || findVisibleItem(page, part))
                   && std::abs(page->mapToScene(QPointF(0, 0)).x() - settings->mapToScene(QPointF(0, 0)).x()) < 0.5;
        });
        EXPECT_TRUE(shown);
        return shown ? page : nullptr;
    }
};

QString trailingOf(QQuickItem* row)
{
    QQuickItem* trailing = findVisibleItem(row, QStringLiteral("settingsTrailing"));
    // A row without a visible trailing text and one whose text is empty both give an empty string.
    return trailing ? trailing->property("text").toString() : QString();
}

TEST_F(SettingsViewsTest, TheRootPageShowsItsEntriesAndSavesATypedName)
{
    for (bool dark : {false, true}) {
        std::unique_ptr<ThemedPanel> panel = showThemed(dark);
        std::unique_ptr<QObject>& root = panel->root;
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        QQuickItem* content = window->contentItem();
        QQuickItem* fields = nullptr;
        // The lambda assigns the item it finds to the outer variable, so the wait and the lookup
        // are one step. The same form is used throughout these view tests.
        ASSERT_TRUE(eventually([&] { return (fields = findVisibleItem(content, QStringLiteral("settingsEntry_fields"))) != nullptr; }));
        EXPECT_EQ(trailingOf(fields), QString::number(m_collection->fields().size() + 5));
        EXPECT_EQ(trailingOf(findVisibleItem(content, QStringLiteral("settingsEntry_layout"))), QStringLiteral("Table"));
        EXPECT_NE(findVisibleItem(content, QStringLiteral("settingsEntry_export")), nullptr);
        shoot(window, dark ? QStringLiteral("root-dark") : QStringLiteral("root-light"));
    }

    // Made before this second window so that the wait of its name input runs on it. The themed
    // panels above are just looked at and save nothing.
    async::FakeClock clock;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();
    QQuickItem* name = nullptr;
    ASSERT_TRUE(eventually([&] { return (name = findVisibleItem(content, QStringLiteral("settingsNameInput"))) != nullptr; }));
    auto* input = name->property("input").value<QQuickItem*>();
    ASSERT_NE(input, nullptr);
    // Key events are sent to the window, which passes them to the item with the active focus, so
    // the input needs the focus before the first key.
    input->forceActiveFocus();
    // End puts the caret behind the stored name. Typing a blank, 2 and a blank adds " 2 ", and the
    // stored name ends in " 2".
    QTest::keyClick(window, Qt::Key_End);
    for (const char key : {' ', '2', ' '})
        QTest::keyClick(window, key);
    clock.advance(500ms);
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    EXPECT_TRUE(m_updates[0].name().endsWith(QStringLiteral(" 2"))) << "stored without the trailing blank: "
                                                                     << m_updates[0].name().toStdString();

    // Clearing the name shows its error under the input and stores nothing.
    QMetaObject::invokeMethod(name, "edited", Q_ARG(QString, QString()));
    QQuickItem* error = nullptr;
    EXPECT_TRUE(eventually([&] { return (error = findVisibleItem(name, QStringLiteral("buttonTextFieldError"))) != nullptr; }));
    // The failed wait has been reported already; this check just keeps the test from reading a
    // null item.
    if (error) {
        EXPECT_EQ(error->property("text").toString(), QStringLiteral("collections.name_required"));
    }
    // Twice the wait passes with the name empty. The one update is still the typed name from
    // before.
    clock.advance(1s);
    settle();
    EXPECT_EQ(m_updates.size(), 1u);
}

TEST_F(SettingsViewsTest, TheLayoutAndVisibilityPagesChangeTheScope)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* layout = open(root.get(), QStringLiteral("layout"));
    ASSERT_NE(layout, nullptr);
    QQuickItem* calendar = findVisibleItem(layout, QStringLiteral("layoutTile_calendar"));
    ASSERT_NE(calendar, nullptr);
    // Clicked while the layout is still the table, so an unchanged layout shows that the tile did
    // nothing. The gallery tile after it proves that clicks do reach the tiles.
    clickCentre(window, calendar);
    EXPECT_EQ(m_scope->layout(), CollectionLayout::table) << "calendar is not offered";
    clickCentre(window, findVisibleItem(layout, QStringLiteral("layoutTile_gallery")));
    EXPECT_EQ(m_scope->layout(), CollectionLayout::gallery);
    EXPECT_EQ(trailingOf(findVisibleItem(layout, QStringLiteral("cardPreviewRow"))), QStringLiteral("None"));
    shoot(window, QStringLiteral("layout"));

    auto* settings = root->property("settings").value<QQuickItem*>();
    // Goes back to the root first, so that the visibility page becomes the second step and does
    // not lie on top of the layout page.
    qobject_cast<CollectionSettingsController*>(settings->property("controller").value<QObject*>())->navigateBack();
    QQuickItem* visibility = open(root.get(), QStringLiteral("visibility"));
    ASSERT_NE(visibility, nullptr);
    // A shown field can always be hidden, whatever the gallery's limit.
    QString key = field(0)->uid();
    // Takes the first shown field other than the record number, which the gallery does not let go.
    // If there is none, field 0 from above is used, and the gallery then has room to show it.
    for (const QString& shown : m_scope->visibleGalleryFields()) {
        if (shown != QLatin1String("recordId")) {
            key = shown;
            break;
        }
    }
    QQuickItem* check = nullptr;
    ASSERT_TRUE(eventually([&] { return (check = findVisibleItem(visibility, QStringLiteral("visibilityCheck_") + key)) != nullptr; }));
    const bool before = m_scope->visibleGalleryFields().contains(key);
    clickCentre(window, check);
    // Compared with the state before the click, so the check holds whether the click shows the
    // field or hides it.
    EXPECT_TRUE(eventually([&] { return m_scope->visibleGalleryFields().contains(key) != before; }));
    EXPECT_FALSE(m_saved.empty());
    QQuickItem* recordId = findVisibleItem(visibility, QStringLiteral("visibilityCheck_recordId"));
    ASSERT_NE(recordId, nullptr);
    EXPECT_FALSE(recordId->isEnabled()) << "the gallery always shows the record number";
    shoot(window, QStringLiteral("visibility"));
}

TEST_F(SettingsViewsTest, TheShareFormatPagePicksAFieldIntoTheEditor)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* page = open(root.get(), QStringLiteral("shareFormat"));
    ASSERT_NE(page, nullptr);
    QQuickItem* pick = findVisibleItem(page, QStringLiteral("shareFormatPickField"));
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(findVisibleItem(page, QStringLiteral("shareFormatNoFields")), nullptr);
    clickCentre(window, pick);
    const QString uid = field(0)->uid();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(eventually([&] { return (row = findVisibleItem(window->contentItem(), QStringLiteral("pickField_") + uid)) != nullptr; }));
    shoot(window, QStringLiteral("share-format-picker"));
    clickCentre(window, row);
    QQuickItem* editor = findItem(page, QStringLiteral("shareFormatEditor"));
    ASSERT_NE(editor, nullptr);
    // The editor shows the field's name in brackets, and the caret goes behind the token. A field
    // called Price would give "[Price]" and position 7.
    const QString shown = QStringLiteral("[") + field(0)->name() + QStringLiteral("]");
    EXPECT_TRUE(eventually([&] { return editor->property("text").toString() == shown; }))
        << editor->property("text").toString().toStdString();
    EXPECT_EQ(editor->property("cursorPosition").toInt(), int(shown.size()));

    // A caret moved inside the token selects all of it.
    editor->setProperty("cursorPosition", 2);
    // Position 2 lies behind the bracket and the first letter of the name. The selection grows
    // from there to the whole token, so that it is edited as one unit.
    EXPECT_TRUE(eventually([&] { return editor->property("selectedText").toString() == shown; }))
        << editor->property("selectedText").toString().toStdString();
    // Backspace then removes it as a whole.
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_TRUE(eventually([&] { return editor->property("text").toString().isEmpty(); }))
        << editor->property("text").toString().toStdString();
}

TEST_F(SettingsViewsTest, TheAiPageSavesACardAndItsFooterLeadsToTheAutopilot)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* page = open(root.get(), QStringLiteral("aiAutopilot"));
    ASSERT_NE(page, nullptr);
    // The page reports its opening by itself once it is shown, and exactly once, since the whole
    // list of events is compared.
    EXPECT_TRUE(eventually([&] { return eventNames() == std::vector<std::string>{"autopilot_settings_opened"}; }));
    QQuickItem* documents = findVisibleItem(page, QStringLiteral("aiReads_pdf"));
    ASSERT_NE(documents, nullptr);
    clickCentre(window, documents);
    EXPECT_TRUE(eventually([&] { return !m_updates.empty(); }));
    ASSERT_FALSE(m_updates.empty());
    // The click on the documents card sends the complete policy with its third value turned off
    // and the other two as they were.
    EXPECT_EQ(m_updates[0].media(), (MediaPolicy{true, true, false}));
    QQuickItem* footer = findVisibleItem(page, QStringLiteral("autopilotFooter"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(trailingOf(footer), QStringLiteral("collections.autopilot.set_up"));
    shoot(window, QStringLiteral("ai-autopilot"));
    clickCentre(window, footer);
    EXPECT_EQ(m_locations, QStringList{QStringLiteral("/home/autopilot?tab=collections&entry=ai_reads&collection=c1")});
}

TEST_F(SettingsViewsTest, TheFieldsPageLeadsToTheRecordIdPageAndAFieldsConfiguration)
{
    // The prefix typed at the end of this test is saved after a 500 ms wait, which this clock lets
    // pass without waiting for real.
    async::FakeClock clock;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* fields = open(root.get(), QStringLiteral("fields"));
    ASSERT_NE(fields, nullptr);
    QQuickItem* recordId = nullptr;
    ASSERT_TRUE(eventually([&] { return (recordId = findVisibleItem(fields, QStringLiteral("fieldsRow_recordId"))) != nullptr; }));
    QQuickItem* tags = findVisibleItem(recordId, QStringLiteral("fieldTags"));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->property("text").toString(), QStringLiteral("collections.settings_menu.primary"));
    shoot(window, QStringLiteral("fields"));
    auto* settings = root->property("settings").value<QQuickItem*>();
    auto* controller = qobject_cast<CollectionSettingsController*>(settings->property("controller").value<QObject*>());
    clickCentre(window, findVisibleItem(fields, QStringLiteral("fieldsRow_") + field(1)->uid()));
    EXPECT_TRUE(eventually([&] { return controller->currentName() == QStringLiteral("editField"); }));
    // The step holds the same field object as the stored collection, not a copy of it.
    EXPECT_EQ(controller->current().field(), m_collection->fields()[1]);
    // Back on the fields page the row found earlier is used again, since that page stayed in the
    // history under the editor.
    controller->navigateBack();

    clickCentre(window, recordId);
    QQuickItem* page = nullptr;
    ASSERT_TRUE(eventually([&] { return (page = findVisibleItem(window->contentItem(), QStringLiteral("settingsPage_recordId"))) != nullptr; }));
    EXPECT_NE(findVisibleItem(page, QStringLiteral("recordIdCurrentlyPrimary")), nullptr);
    QQuickItem* input = findVisibleItem(page, QStringLiteral("recordIdPrefixInput"));
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    // The stored prefix is cleared through the property, and the new one is then typed with a
    // leading blank. The blank is cut when the prefix is stored, but typing it must not upset the
    // input.
    input->setProperty("text", QString());
    for (const char key : {' ', 'I', 'N', 'V'})
        QTest::keyClick(window, key);
    clock.advance(500ms);
    settle();
    ASSERT_EQ(m_updates.size(), 1u);
    EXPECT_EQ(m_updates[0].prefix(), QStringLiteral("INV"));
    shoot(window, QStringLiteral("record-id"));
}

TEST_F(SettingsViewsTest, AFieldsConfigurationSavesATypedNameAndANewFieldWaitsForItsAddButton)
{
    async::FakeClock clock;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    CollectionSettingsController* controller = controllerOf(root.get());
    const SchemaFieldPtr number = fieldOfType(FieldType::number);
    // Opens the field straight through the controller; the way there by a click on its row is
    // covered by the test before.
    controller->editFieldOf(m_scope.get(), number->uid());
    QQuickItem* page = fieldPageInView(root.get());
    ASSERT_NE(page, nullptr);
    QQuickItem* type = findVisibleItem(page, QStringLiteral("fieldTypeRow"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(trailingOf(type), QStringLiteral("Number"));
    QQuickItem* unique = findVisibleItem(page, QStringLiteral("fieldUniqueRow"));
    ASSERT_NE(unique, nullptr);
    // The row draws its own title; it and its switch are named by it all the same.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(unique)->text(QAccessible::Name),
              QStringLiteral("collections.field_unique"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(findItem(unique, QStringLiteral("fieldUniqueSwitch")))
                  ->text(QAccessible::Name),
              QStringLiteral("collections.field_unique"));
    EXPECT_NE(findVisibleItem(page, QStringLiteral("fieldDuplicate")), nullptr);
    EXPECT_EQ(findVisibleItem(page, QStringLiteral("fieldAddBar")), nullptr) << "an existing field saves by itself";
    QQuickItem* affix = findVisibleItem(page, QStringLiteral("fieldAffixInput"));
    ASSERT_NE(affix, nullptr);
    EXPECT_FALSE(affix->isEnabled()) << "the suffix is fixed once the field exists";
    QQuickItem* name = findVisibleItem(page, QStringLiteral("fieldNameInput"));
    ASSERT_NE(name, nullptr);
    QQuickItem* input = name->property("input").value<QQuickItem*>();
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    input->setProperty("text", QString());
    // Six keys each start the wait again, and the save comes 500 ms after the last of them. The
    // last recorded field is the one checked, so it has to hold the whole word.
    for (const char key : {'W', 'e', 'i', 'g', 'h', 't'})
        QTest::keyClick(window, key);
    clock.advance(500ms);
    settle();
    ASSERT_FALSE(m_updatedFields.empty()) << "the number field has a description, so its change is valid";
    EXPECT_EQ(m_updatedFields.back()->name(), QStringLiteral("Weight"));
    shoot(window, QStringLiteral("field-number"));
    controller->navigateBack();

    controller->pickFieldKind(m_scope.get(), int(FieldType::select), QString());
    // An existing field shows no add bar, as checked above, so waiting for it makes sure that this
    // is the new field's page and not the number field's on its way out.
    QQuickItem* added = fieldPageInView(root.get(), QStringLiteral("fieldAddBar"));
    ASSERT_NE(added, nullptr);
    EXPECT_NE(findVisibleItem(added, QStringLiteral("noOptions")), nullptr);
    EXPECT_EQ(findVisibleItem(added, QStringLiteral("fieldDelete")), nullptr) << "a new field cannot be deleted";
    QQuickItem* add = findVisibleItem(added, QStringLiteral("fieldAddButton"));
    ASSERT_NE(add, nullptr);
    // The click comes before any description is typed. The field is not created, and the error
    // appears under the description.
    clickCentre(window, add);
    settle();
    EXPECT_TRUE(m_createdFields.empty()) << "a new field needs a description";
    QQuickItem* error = nullptr;
    EXPECT_TRUE(eventually([&] { return (error = findVisibleItem(added, QStringLiteral("fieldDescriptionError"))) != nullptr; }));
    shoot(window, QStringLiteral("field-new-select"));
}

TEST_F(SettingsViewsTest, AnOptionEditorAddsOnCloseAndDomainRowsSaveWhenTheFocusLeavesThem)
{
    async::FakeClock clock;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    CollectionSettingsController* controller = controllerOf(root.get());
    const auto opened = [&] { return fieldPageInView(root.get()); };

    // A new select: the add button's editor adds the typed option when it closes, however.
    controller->pickFieldKind(m_scope.get(), int(FieldType::select), QString());
    QQuickItem* page = opened();
    ASSERT_NE(page, nullptr);
    // The page's C++ state is read directly, so the checks below see what the editors hand over
    // and not just what is drawn.
    auto* state = qobject_cast<FieldConfigPageState*>(page->property("state").value<QObject*>());
    ASSERT_NE(state, nullptr);
    QQuickItem* add = findVisibleItem(page, QStringLiteral("addOptionButton"));
    ASSERT_NE(add, nullptr);
    // Pressed as the button does on a click.
    QMetaObject::invokeMethod(add, "press");
    // The editor is looked up as a QObject because a popup is not an item of the page's own visual
    // tree.
    QObject* editor = page->findChild<QObject*>(QStringLiteral("optionEditor"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(eventually([&] { return editor->property("opened").toBool(); })) << "the add button opens the editor";
    QQuickItem* name = nullptr;
    // The editor is a popup, drawn in the window's overlay beside the content.
    QQuickItem* windowRoot = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    ASSERT_TRUE(eventually([&] { return (name = findVisibleItem(windowRoot, QStringLiteral("optionNameInput"))) != nullptr; }));
    // Typing has to wait until the input has the focus, or the first letters would go to another
    // item.
    ASSERT_TRUE(eventually([&] { return name->hasActiveFocus(); }));
    for (const char key : {' ', 'L', 'e', 'a', 'd', ' '})
        QTest::keyClick(window, key);
    shoot(window, QStringLiteral("field-option-editor"));
    // Escape closes the editor and does not throw the text away: the typed " Lead " is added as
    // "Lead".
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return state->options().size() == 1; }));
    const QVariantMap option = state->options().first().toMap();
    EXPECT_EQ(option.value(QStringLiteral("label")).toString(), QStringLiteral("Lead"));
    EXPECT_EQ(option.value(QStringLiteral("colour")).toString(), QStringLiteral("red"));
    QQuickItem* optionRow = findVisibleItem(page, QStringLiteral("optionRow_0"));
    ASSERT_NE(optionRow, nullptr);
    QAccessibleInterface* optionNode = QAccessible::queryAccessibleInterface(optionRow);
    EXPECT_EQ(optionNode->text(QAccessible::Name), QStringLiteral("Lead")) << "an option reads as its chip shows it";
    // If a child carried the same name as its row, a screen reader would read the option twice.
    for (int i = 0; i < optionNode->childCount(); ++i)
        EXPECT_NE(optionNode->child(i)->text(QAccessible::Name), QStringLiteral("Lead")) << "and only once";
    controller->navigateBack();

    // An allowed-domains list: an empty first row and a domain in the second give that
    // domain alone once no row has the focus.
    const SchemaFieldPtr url = SchemaField::create(FieldType::text, QStringLiteral("c1"), 20, ValidationScheme::parse(QStringLiteral("url:")));
    controller->navigateTo(CollectionStep::editField(url));
    page = opened();
    ASSERT_NE(page, nullptr);
    state = qobject_cast<FieldConfigPageState*>(page->property("state").value<QObject*>());
    EXPECT_NE(findVisibleItem(page, QStringLiteral("allDomainsAllowed")), nullptr);
    QQuickItem* addDomain = findVisibleItem(page, QStringLiteral("addDomainButton"));
    ASSERT_NE(addDomain, nullptr);
    // Two clicks add two empty rows, domainInput_0 and domainInput_1. Just the second gets a text,
    // which leaves an empty row in front of it.
    clickCentre(window, addDomain);
    clickCentre(window, addDomain);
    QQuickItem* second = nullptr;
    ASSERT_TRUE(eventually([&] { return (second = findVisibleItem(page, QStringLiteral("domainInput_1"))) != nullptr; }));
    second->forceActiveFocus();
    for (const char key : {'s', 'h', 'o', 'p', '.', 'k', 'e'})
        QTest::keyClick(window, key);
    EXPECT_TRUE(state->domains().isEmpty()) << "typing alone saves nothing";
    // The focus moves from the row to the page, and that commits the list. The empty row is left
    // out of the domains but stays on the page.
    page->forceActiveFocus();
    EXPECT_TRUE(eventually([&] { return state->domains() == QStringList{QStringLiteral("shop.ke")}; }));
    EXPECT_NE(findVisibleItem(page, QStringLiteral("domainInput_0")), nullptr) << "the empty row stays";
}

//! The option editor's name input takes the theme's colours in either theme: its text, its
//! field and its border, as the other inputs of the settings.
TEST_F(SettingsViewsTest, TheOptionNameInputIsDrawnInTheThemesColours)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<ThemedPanel> panel = showThemed(dark);
        auto* window = qobject_cast<QQuickWindow*>(panel->root.get());
        controllerOf(panel->root.get())->pickFieldKind(m_scope.get(), int(FieldType::select), QString());
        QQuickItem* page = fieldPageInView(panel->root.get());
        ASSERT_NE(page, nullptr);
        QMetaObject::invokeMethod(findVisibleItem(page, QStringLiteral("addOptionButton")), "press");
        QQuickItem* windowRoot = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        QQuickItem* name = nullptr;
        ASSERT_TRUE(eventually([&] { return (name = findVisibleItem(windowRoot, QStringLiteral("optionNameInput"))) != nullptr; }));
        // A reference into the panel's theme, valid as long as the panel lives, which is until the
        // end of this round.
        const themes::ThemeColors& colours = *panel->theme.theme.colors();
        EXPECT_EQ(name->property("color").value<QColor>(), colours.onSurface());
        QQuickItem* field = findItem(name, QStringLiteral("optionNameBackground"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->property("color").value<QColor>(), colours.surfaceContainerLow());
        // The border has the primary colour while the input has the focus, so the focus is waited
        // for before the colour is read.
        ASSERT_TRUE(eventually([&] { return name->hasActiveFocus(); }));
        EXPECT_EQ(field->property("border").value<QObject*>()->property("color").value<QColor>(), colours.primary());
        // Closes the popup and lets that finish before the panel with its window and engine is
        // destroyed at the end of the round.
        QTest::keyClick(window, Qt::Key_Escape);
        settle();
    }
}

//! The autopilot behind the settings' mascot: an agent that reads some collections and a
//! scheduler state the test sets, told to the views through the activity's watch.
struct SettingsAutopilot
{
    // The ports capture this and read the status and the agent at each call, so a test just
    // changes the members and calls changed(). The object must therefore stay where it is: a copy
    // or a move would leave the ports pointing at the old one. The other ports give fixed, idle
    // answers, so the status and the agent are all that varies.
    SettingsAutopilot()
    {
        autopilot::AutopilotActivityPorts a;
        a.schedulerStatus = [this] { return status; };
        a.resumptionRun = [] { return std::optional<QString>(); };
        a.runs = [] { return std::vector<extraction::ExtractionRunPtr>(); };
        a.run = [](const QString&) { return extraction::ExtractionRunPtr(); };
        a.agent = [this] { return agent; };
        a.thisDevice = [] { return std::optional<QString>(QStringLiteral("DEV1")); };
        a.me = [] { return std::optional<QString>(QStringLiteral("me")); };
        a.online = [] { return true; };
        a.chatsConnected = [] { return true; };
        a.chatsConnectedAt = [] { return std::optional<utils::Instant>(); };
        a.collections = [] { return std::vector<QString>{QStringLiteral("c1")}; };
        a.sync = [] { return Future<bool>::ready(false); };
        a.stopScheduler = [](QString) {};
        a.requestStop = [](QString) { return Future<void>::ready(); };
        // There is room for one watcher: a second call would replace the first callback. The
        // returned function clears the slot, after which changed() does nothing.
        a.watch = [this](std::function<void()> changed) -> std::function<void()> {
            watcher = std::move(changed);
            return [this] { watcher = {}; };
        };
        a.text = [](QString key, QStringList) { return key; };
        a.plural = [](QString key, int) { return key; };
        a.now = [] { return utils::Instant(); };
        activity = std::make_unique<autopilot::AutopilotActivity>(std::move(a));

        autopilot::AutopilotPagePorts p;
        p.visibleRooms = [](bool) { return Future<std::vector<QString>>::ready({}); };
        p.initializeExtraction = [] { return Future<void>::ready(); };
        p.syncExtraction = [] { return Future<bool>::ready(false); };
        p.syncCollections = [] { return Future<void>::ready(); };
        p.wake = [] {};
        p.runNow = [](QString) { return Future<void>::ready(); };
        p.unreviewedCounts = [] { return QHash<QString, int>(); };
        p.watchUnreviewed = [](std::function<void()>) -> std::function<void()> { return [] {}; };
        p.setListener = [](std::string, std::function<void()>) {};
        p.removeListener = [](std::string) {};
        p.confirm = [](autopilot::ReviewQuestion) { return Future<bool>::ready(false); };
        p.tabViewed = [](QString, QString) {};
        // The host is built on a reference to the activity, so the activity has to be made first
        // and go last.
        host = std::make_unique<autopilot::AutopilotHost>(*activity, std::move(p));
    }
    //! An enabled agent reading \a collection, or none.
    void readCollection(const std::optional<QString>& collection)
    {
        // The old agent is dropped first, so no collection means no agent at all, not an agent
        // that reads nothing.
        agent.reset();
        if (collection) {
            extraction::ExtractionAgent::Make make;
            make.uid = QStringLiteral("agent-1");
            make.enabled = true;
            extraction::ExtractionWatch::Make watch;
            watch.collection = *collection;
            make.collections.emplace_back(std::move(watch));
            agent.emplace(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make), [] { return utils::Instant(); });
        }
        // Told last, when the new agent is complete, because the watcher may read it during the
        // call.
        changed();
    }
    void changed()
    {
        if (watcher)
            watcher();
    }

    extraction::ExtractionSchedulerStatus status;
    std::optional<extraction::ExtractionAgent> agent;
    // Declared before the activity and so destroyed after it: an activity that gives up its watch
    // while it is destroyed still finds this member to clear.
    std::function<void()> watcher;
    std::unique_ptr<autopilot::AutopilotActivity> activity;
    std::unique_ptr<autopilot::AutopilotHost> host;
};

TEST_F(SettingsViewsTest, TheAutopilotEntryShowsTheMascotLookingOnWhileItReadsTheCollection)
{
    // Declared outside the loop so that it outlives both panels, whose QML holds a pointer to its
    // host.
    SettingsAutopilot autopilot;
    using Mood = ui::BuddyItem::Mood;
    for (bool dark : {false, true}) {
        std::unique_ptr<ThemedPanel> panel = showThemed(dark, autopilot.host.get());
        std::unique_ptr<QObject>& root = panel->root;
        ASSERT_TRUE(root);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(eventually([&] {
            return (entry = findVisibleItem(window->contentItem(), QStringLiteral("settingsEntry_aiAutopilot"))) != nullptr;
        }));
        QQuickItem* buddy = nullptr;
        ASSERT_TRUE(eventually([&] { return (buddy = findVisibleItem(entry, QStringLiteral("settingsAutopilotBuddy"))) != nullptr; }));
        EXPECT_EQ(findVisibleItem(entry, QStringLiteral("settingsAutopilotIcon")), nullptr) << "the mascot takes the plain icon's place";
        // Reads the property at each call, since the mood follows the autopilot some time after a
        // change.
        const auto mood = [&] { return buddy->property("mood").value<Mood>(); };

        // Off while no agent reads the collection, "on" once one does, moving while it works,
        // and off again for an agent reading another collection only.
        autopilot.readCollection(std::nullopt);
        // In the dark round this also undoes the light one, which ends with the agent reading c1.
        EXPECT_TRUE(eventually([&] { return mood() == Mood::Static; })) << int(mood());
        autopilot.readCollection(QStringLiteral("c1"));
        EXPECT_TRUE(eventually([&] { return mood() == Mood::AutopilotStatic; })) << int(mood());
        shoot(window, dark ? QStringLiteral("root-autopilot-on-dark") : QStringLiteral("root-autopilot-on-light"));
        // Setting the status tells nobody, so changed() has to follow. With the agent on c1 a
        // starting scheduler turns AutopilotStatic into Autopilot.
        autopilot.status = {extraction::ExtractionSchedulerState::starting, std::nullopt};
        autopilot.changed();
        EXPECT_TRUE(eventually([&] { return mood() == Mood::Autopilot; })) << int(mood());
        // The status goes back to its default without a call of its own; readCollection tells of
        // both changes at once. The agent still exists but reads c2, so the mascot for c1 is off.
        autopilot.status = {};
        autopilot.readCollection(QStringLiteral("c2"));
        EXPECT_TRUE(eventually([&] { return mood() == Mood::Static; })) << int(mood());

        // The AI page's footer shows the same mascot.
        autopilot.readCollection(QStringLiteral("c1"));
        QQuickItem* page = open(root.get(), QStringLiteral("aiAutopilot"));
        ASSERT_NE(page, nullptr);
        QQuickItem* footer = findVisibleItem(page, QStringLiteral("autopilotFooter"));
        ASSERT_NE(footer, nullptr);
        QQuickItem* footerBuddy = findVisibleItem(footer, QStringLiteral("settingsAutopilotBuddy"));
        ASSERT_NE(footerBuddy, nullptr);
        EXPECT_TRUE(eventually([&] { return footerBuddy->property("mood").value<Mood>() == Mood::AutopilotStatic; }));
    }
}

TEST_F(SettingsViewsTest, WithoutTheAutopilotTheEntryKeepsThePlainIconInThePrimaryColourWhileOn)
{
    for (bool on : {false, true}) {
        // Set before the QML is created, so the entry starts with the right state and needs no
        // change signal.
        m_agent = m_agentEnabled = m_watches = on;
        ScopedTheme theme;
        QQmlEngine engine;
        theme.giveTo(engine);
        std::unique_ptr<QObject> root = show(engine);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(eventually([&] {
            return (entry = findVisibleItem(window->contentItem(), QStringLiteral("settingsEntry_aiAutopilot"))) != nullptr;
        }));
        QQuickItem* icon = findVisibleItem(entry, QStringLiteral("settingsAutopilotIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(findVisibleItem(entry, QStringLiteral("settingsAutopilotBuddy")), nullptr);
        const QColor primary = theme.theme.colors()->primary();
        // One comparison covers both rounds: the icon has the primary colour when the autopilot is
        // on and must not have it when it is off.
        EXPECT_EQ(icon->property("color").value<QColor>() == primary, on) << (on ? "on" : "off");
    }
}

TEST_F(SettingsViewsTest, AnEightyCharacterNameAndFortyFieldsStayInsideThePages)
{
    const QString name = QStringLiteral("Suppliers of packaging, pallets and cold-chain transport for the northern stores");
    // Guards the test's own premise: a later change of the text must not quietly make the name
    // shorter.
    ASSERT_EQ(name.size(), 80);
    std::vector<SchemaFieldPtr> fields = m_collection->fields();
    // Fills the collection up to 40 whatever number the fixture starts with. From ten fields, i
    // would run from 10 to 39 and the names from 11 to 40.
    for (int i = int(fields.size()); i < 40; ++i) {
        SchemaField::Changes named;
        named.name = QStringLiteral("Delivery window agreed with the supplier, number %1").arg(i + 1);
        fields.push_back(SchemaField::create(FieldType::text, QStringLiteral("c1"), i)->copyWith(named));
    }
    Collection::Changes changes;
    changes.name = name;
    changes.fields = fields;
    changeElsewhere(with(changes));
    ASSERT_EQ(m_collection->fields().size(), 40u);
    const QString last = m_collection->fields().back()->uid();

    for (bool dark : {false, true}) {
        std::unique_ptr<ThemedPanel> panel = showThemed(dark);
        std::unique_ptr<QObject>& root = panel->root;
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QQuickItem* input = nullptr;
        ASSERT_TRUE(eventually([&] { return (input = findVisibleItem(window->contentItem(), QStringLiteral("settingsNameInput"))) != nullptr; }));
        EXPECT_EQ(input->property("text").toString(), name);
        QQuickItem* entry = findVisibleItem(window->contentItem(), QStringLiteral("settingsEntry_fields"));
        ASSERT_NE(entry, nullptr);
        // 40 schema fields and the five built-in ones.
        EXPECT_EQ(trailingOf(entry), QStringLiteral("45"));
        QQuickItem* count = findVisibleItem(entry, QStringLiteral("settingsTrailing"));
        ASSERT_NE(count, nullptr);
        // The text's right edge is mapped into the scene, so a long name that pushes the count out
        // of the window is noticed.
        EXPECT_LE(count->mapToScene(QPointF(count->width(), 0)).x(), window->width()) << "the count stays in the window";
        shoot(window, QStringLiteral("long-root") + suffix);

        // The fields page scrolls to its last field, whose long name is cut inside the row.
        QQuickItem* page = open(root.get(), QStringLiteral("fields"));
        ASSERT_NE(page, nullptr);
        QQuickItem* view = nullptr;
        // The list is found by its C++ class name, which a type defined in QML on top of it still
        // inherits.
        for (QQuickItem* child : page->findChildren<QQuickItem*>())
            if (child->inherits("QQuickListView"))
                view = child;
        ASSERT_NE(view, nullptr);
        // A list view creates its rows only around the visible part, so the last row has to be
        // scrolled to before it can be found.
        QMetaObject::invokeMethod(view, "positionViewAtEnd");
        QQuickItem* row = nullptr;
        ASSERT_TRUE(eventually([&] { return (row = findVisibleItem(page, QStringLiteral("fieldsRow_") + last)) != nullptr; }));
        const QPointF bottomRight = row->mapToScene(QPointF(row->width(), row->height()));
        EXPECT_LE(bottomRight.x(), window->width());
        EXPECT_LE(bottomRight.y(), window->height() + 0.5) << "the last row scrolls fully into view";
        shoot(window, QStringLiteral("long-fields") + suffix);
        // Back to the root, so that the visibility page is again opened as the second step.
        controllerOf(root.get())->navigateBack();

        QQuickItem* visibility = open(root.get(), QStringLiteral("visibility"));
        ASSERT_NE(visibility, nullptr);
        shoot(window, QStringLiteral("long-visibility") + suffix);
    }
}

TEST_F(SettingsViewsTest, TheNarrowPanelDrawsASheetHandleUnlessTheShellsSheetHoldsIt)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine);
    auto* settings = root->property("settings").value<QQuickItem*>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->property("narrow").toBool()) << "the test window is of a narrow width class";
    EXPECT_TRUE(eventually([&] { return findVisibleItem(settings, QStringLiteral("settingsSheetHandle")) != nullptr; }));
    // The same panel is switched while it is shown, so its handle has to react to the property and
    // not just be decided at creation.
    settings->setProperty("shownAsPage", true);
    EXPECT_TRUE(eventually([&] { return findVisibleItem(settings, QStringLiteral("settingsSheetHandle")) == nullptr; }))
        << "one handle in the shell's sheet, its own";
}

TEST_F(SettingsViewsTest, EachKindsEditorShowsItsTypeAndItsOwnSettingsInBothThemes)
{
    // The kind and the variant go into the pick; the type is the label the type row has to show,
    // and the part is an item the page has to hold. The three text rows differ by their variant
    // alone. Where a kind is listed with the type row as its part, the check asks for nothing
    // beyond what the other kinds show too.
    const struct
    {
        FieldType kind;
        const char* variant;
        const char* type;
        const char* part;
    } cases[] = {{FieldType::text, "", "Text", "fieldUniqueRow"},
                 {FieldType::text, "email", "Email", "fieldUniqueRow"},
                 {FieldType::text, "url", "URL", "allDomainsAllowed"},
                 {FieldType::number, "", "Number", "fieldAffixRow"},
                 {FieldType::price, "", "Price", "fieldAffixRow"},
                 {FieldType::date, "", "Date", "fieldTypeRow"},
                 {FieldType::boolean, "", "Checkbox", "fieldTypeRow"},
                 {FieldType::location, "", "Location", "fieldTypeRow"},
                 {FieldType::select, "", "Single select", "addOptionButton"},
                 {FieldType::multiSelect, "", "Multi select", "addOptionButton"},
                 {FieldType::status, "", "Status", "addOptionButton"},
                 {FieldType::contact, "", "collections.field_types.contact", "fieldUniqueRow"},
                 {FieldType::person, "", "Team members", "fieldTypeRow"},
                 {FieldType::file, "", "File", "fieldFileTypeRow"}};
    for (bool dark : {false, true}) {
        std::unique_ptr<ThemedPanel> panel = showThemed(dark);
        auto* window = qobject_cast<QQuickWindow*>(panel->root.get());
        CollectionSettingsController* controller = controllerOf(panel->root.get());
        for (const auto& c : cases) {
            const std::string label = std::string(c.type) + (dark ? " dark" : " light");
            controller->pickFieldKind(m_scope.get(), int(c.kind), QString::fromLatin1(c.variant));
            QQuickItem* page = fieldPageInView(panel->root.get(), QString::fromLatin1(c.part));
            ASSERT_NE(page, nullptr) << label;
            EXPECT_EQ(trailingOf(findVisibleItem(page, QStringLiteral("fieldTypeRow"))), QString::fromLatin1(c.type)) << label;
            EXPECT_NE(findVisibleItem(page, QStringLiteral("fieldAddBar")), nullptr) << label;
            // The kind's number alone would give text, email and url the same picture name, so the
            // variant is added to it, and the theme after that.
            shoot(window, QStringLiteral("editor-%1%2-%3")
                              .arg(int(c.kind))
                              .arg(QString::fromLatin1(c.variant))
                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
            controller->navigateBack();
            // The next pick has to wait until this editor is gone. Its page would have the same
            // name and often the same part, as with text and email, so the wait could end on the
            // old page and read its type.
            ASSERT_TRUE(eventually([&] { return findVisibleItem(window->contentItem(), QStringLiteral("settingsPage_editField")) == nullptr; }))
                << label;
        }
    }
}

} // namespace collection_settings_pages_test
} // namespace pellum::test
