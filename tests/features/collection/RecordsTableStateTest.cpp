/*
 * Checks what the records table would show and start, without drawing any QML. The ScopeTest cases
 * store records, open a scope over them, hand it to a RecordsTableState and read back its flags,
 * model and editors. The other cases put the table over a CollectionFeatureHost whose ports the
 * test controls, so connectivity changes and sync answers come at chosen moments. Loads and syncs
 * finish asynchronously, so a result is awaited with eventually, while something that must not
 * have happened yet is read after settle. Flags that hold or fail a load are set before openScope,
 * because opening a scope already starts its load.
 */
#include "core/errors/Errors.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScope.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/LocationWidgetState.h"
#include "features/collection/field_editors/MultiSelectWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/views/PaginationState.h"
#include "features/collection/views/RecordsTableState.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QPointer>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <map>
#include <memory>
#include <string>

namespace pellum::test {
namespace records_table_state_test {

using namespace collection;

TEST_F(ScopeTest, TheHeaderCheckboxJudgesTheWholePageAndKeepsOtherPagesSelections)
{
    storeRecords(30);
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    RecordsTableState table;
    // Attached before the scope is set, so the model's change to its first rows is checked too.
    // Fatal mode aborts the run at the first breach of the item model contract.
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.setShowCheckboxes(true);
    table.setMaxRows(4);
    table.setScope(scope.get());
    EXPECT_EQ(table.model()->rowCount(), 4) << "maxRows limits the shown rows";
    EXPECT_EQ(table.headerCheck(), RecordsTableState::none);
    // This id belongs to no stored record and stands for a selection made on another page. It has
    // to survive both header toggles below.
    scope->toggleSelectAll({"elsewhere"}, true);
    // One ticked row out of the page's 25 makes the header mixed. r30 has to be on the loaded page
    // for that, whether or not it is among the 4 shown rows.
    scope->toggleRecordSelection(QStringLiteral("r30"), true);
    EXPECT_EQ(table.headerCheck(), RecordsTableState::mixed);
    table.toggleHeader(false); // from mixed: the whole page
    EXPECT_EQ(table.headerCheck(), RecordsTableState::all) << "judged over all 25 rows, not the 4 shown";
    // With all 25 rows ticked, the same call now clears them. It takes away the page's own ids and
    // leaves the rest of the selection alone, which the last expectation checks.
    table.toggleHeader(false);
    EXPECT_EQ(table.headerCheck(), RecordsTableState::none);
    EXPECT_TRUE(scope->selectedIds().contains("elsewhere"));
}

TEST_F(ScopeTest, TheMobileShellShowsCheckboxesOnlyOnceALongPressSelects)
{
    storeRecords(3);
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    RecordsTableState table;
    table.setShowCheckboxes(true);
    table.setMobileShell(true);
    table.setScope(scope.get());
    // Asking for checkboxes is not enough in the mobile shell: with nothing selected the column
    // stays hidden, and the long press on r2 both selects it and brings the column in.
    EXPECT_FALSE(table.checkboxColumnShown());
    table.longPress(QStringLiteral("r2"));
    EXPECT_TRUE(table.checkboxColumnShown());
    EXPECT_DOUBLE_EQ(table.columnWidth(0), 48);
}

TEST_F(ScopeTest, SkeletonEmptyViewAndPaginationFollowTheScope)
{
    // Holds the count query, so the scope stays in its first load until the test answers. Without
    // this the skeleton could be gone before it is checked.
    m_holdCounts = true;
    auto scope = openScope();
    RecordsTableState table;
    // Set by name through the meta-object, as a QML binding would. A misspelt name would not fail
    // here: Qt would store it as a dynamic property and the view would stay off.
    table.setProperty("showEmptyView", true);
    table.setProperty("showPagination", true);
    table.setScope(scope.get());
    EXPECT_TRUE(table.skeletonShown());
    EXPECT_EQ(table.model()->rowCount(), RecordsTableState::kSkeletonRows);
    EXPECT_FALSE(table.emptyViewShown());
    // Answers the held count with zero records, which ends the load and lets the empty view take
    // the skeleton's place.
    m_heldCounts[0].complete(0);
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    EXPECT_FALSE(table.skeletonShown());
    EXPECT_TRUE(table.emptyViewShown());
    // Counts must run freely again before the refreshes below, or they would be held with nobody
    // to answer them.
    m_heldCounts.clear();
    m_holdCounts = false;

    storeRecords(24);
    await(scope->refreshRecords());
    EXPECT_FALSE(table.paginationShown()) << "24 records fit one page of the smallest size";
    // The 25th record is the boundary: 24 keep the bar hidden, 25 show it although they still make
    // a single page. That is why the bar below is shown with a page count of 1 and can go neither
    // back nor on.
    storeOne(QStringLiteral("r25"), 25, true, QStringLiteral("u1"));
    await(scope->refreshRecords());
    EXPECT_TRUE(table.paginationShown());
    PaginationState bar;
    bar.setScope(scope.get());
    EXPECT_TRUE(bar.shown());
    EXPECT_EQ(bar.pageCount(), 1);
    EXPECT_FALSE(bar.canGoBack());
    EXPECT_FALSE(bar.canGoOn());
}

TEST_F(ScopeTest, AFirstLoadThatFailsShowsTheErrorViewNotTheEmptyOne)
{
    m_failLoads = true;
    auto scope = openScope();
    RecordsTableState table;
    table.setProperty("showEmptyView", true);
    table.setScope(scope.get());
    // Waits for the failure itself, not just for the end of loading. A failed load has no rows
    // either, so the table has to tell the two cases apart by this flag.
    ASSERT_TRUE(eventually([&] { return scope->loadFailed(); }));
    EXPECT_TRUE(table.errorViewShown());
    EXPECT_FALSE(table.emptyViewShown());
}

TEST_F(ScopeTest, AScopeMakesItsStateOverTheHostsScopePortsOnceTheHostIsGiven)
{
    // Declared before the scope so that it outlives it; the scope's state works over this host's
    // ports.
    CollectionFeatureHost host(onlineHostPorts(this->ports()));

    CollectionScope scope(nullptr);
    QSignalSpy handed(&scope, &CollectionScope::hostChanged);
    // The test plays the QML engine's part here: classBegin, then the properties, then
    // componentComplete. The collection id is set before the host, so it has to be kept until a
    // state exists to use it.
    scope.classBegin();
    scope.setCollectionId(QStringLiteral("c1"));
    EXPECT_EQ(scope.state(), nullptr) << "no state before a host";
    scope.setHost(&host);
    ASSERT_NE(scope.state(), nullptr);
    EXPECT_EQ(handed.count(), 1);
    CollectionScopeState* state = scope.state();
    // Giving the same host again must not build a second state, since whoever holds the first
    // pointer would be left with a stale one.
    scope.setHost(&host);
    EXPECT_EQ(scope.state(), state) << "the host is given once";
    scope.componentComplete();
    EXPECT_TRUE(eventually([&] { return state->hasCollection(); })) << "the collection opens on completion";
}

//! A host whose connectivity the test flips, keeping the watch the table asked for.
struct ConnectivityHost
{
    // The ports capture this, so the struct must stay where it was built for as long as its host
    // is in use.
    ConnectivityHost()
    {
        CollectionFeatureHost::Ports ports;
        ports.syncs.collections = [] { return Future<bool>::ready(true); };
        ports.isConnected = [this] { return online; };
        // Stores the callback without calling it; a change is reported when the test calls notify.
        // The context is kept to see when the table ends its watch.
        ports.watchConnectivity = [this](QObject* context, std::function<void()> changed) {
            watchContext = context;
            notify = std::move(changed);
        };
        // The prefix shows that a text came through this host and is not the bare key. The
        // argument is dropped.
        ports.text = [](QString key, QString) { return "text of " + key; };
        host = std::make_unique<CollectionFeatureHost>(std::move(ports));
    }
    bool online = true;
    // Becomes null by itself when the watched object is destroyed, which is how the test sees that
    // a watch has ended.
    QPointer<QObject> watchContext;
    std::function<void()> notify;
    // Declared last, so it is destroyed first, while the members its ports read are still there.
    std::unique_ptr<CollectionFeatureHost> host;
};

TEST(CollectionFeatureHost, MissingRequiredPortsFailAtConstruction)
{
    // Builds a fresh set holding just the four required ports. The contact and extraction syncs
    // are left out, so the no-throw check also shows that they are optional.
    const auto full = [] {
        CollectionFeatureHost::Ports p;
        p.syncs.collections = [] { return Future<bool>::ready(true); };
        p.isConnected = [] { return true; };
        p.watchConnectivity = [](QObject*, std::function<void()>) {};
        p.text = [](QString key, QString) { return key; };
        return p;
    };
    EXPECT_NO_THROW(CollectionFeatureHost host(full()));
    // Each entry empties one required port, so every throw below can be put down to that port
    // alone.
    const std::function<void(CollectionFeatureHost::Ports&)> unset[] = {
        [](auto& p) { p.syncs.collections = nullptr; },
        [](auto& p) { p.isConnected = nullptr; },
        [](auto& p) { p.watchConnectivity = nullptr; },
        [](auto& p) { p.text = nullptr; },
    };
    for (const auto& drop : unset) {
        CollectionFeatureHost::Ports p = full();
        drop(p);
        EXPECT_THROW(CollectionFeatureHost host(std::move(p)), ArgumentError);
    }
}

TEST(RecordsTableHost, TheTableFollowsItsHostsConnectivityAndTextsAndDropsAPreviousHostsWatch)
{
    RecordsTableState bare;
    EXPECT_TRUE(bare.connected()) << "without a host the table counts as connected";

    ConnectivityHost first;
    first.online = false;
    RecordsTableState table(first.host.get(), nullptr);
    EXPECT_FALSE(table.connected());
    QSignalSpy warned(&table, &RecordsTableState::warning);
    table.retrySync();
    ASSERT_EQ(warned.count(), 1);
    EXPECT_EQ(warned.at(0).at(0).toString(), "text of collections.record_not_synced");
    // Changing the flag tells the table nothing; the notify call below stands for the host
    // reporting the change.
    first.online = true;
    ASSERT_TRUE(first.notify);
    first.notify();
    EXPECT_TRUE(table.connected());

    ConnectivityHost second;
    second.online = false;
    // The first host is online by now, so the false read next can come only from the second one.
    table.setHost(second.host.get());
    EXPECT_FALSE(table.connected());
    EXPECT_TRUE(first.watchContext.isNull()) << "the first host's watch ended with the change";
    EXPECT_FALSE(second.watchContext.isNull());
    second.online = true;
    second.notify();
    EXPECT_TRUE(table.connected());
}

//! The syncs a refresh and a retry start, each held until the test answers it.
class SyncRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override { install(true); }

    //! A host over held syncs; the table under test is handed it.
    void install(bool withContacts)
    {
        CollectionFeatureHost::Ports ports;
        ports.syncs.collections = port("collections");
        if (withContacts)
            ports.syncs.contacts = port("contacts");
        // Reads the member at each call, as isConnected does, so a test can change the answer
        // after the host is built.
        ports.syncs.extractionInitialized = [this] { return m_extractionInitialized; };
        ports.syncs.extraction = port("extraction");
        ports.isConnected = [this] { return m_online; };
        ports.watchConnectivity = [](QObject*, std::function<void()>) {};
        ports.text = [](QString key, QString) { return key; };
        // Replaces the previous host, so no table over the old one may still be alive when install
        // is called again.
        m_host = std::make_unique<CollectionFeatureHost>(std::move(ports));
    }
    CollectionFeatureHost* host() const { return m_host.get(); }
    std::function<Future<bool>()> port(std::string name)
    {
        // Every start puts a fresh completer under the port's name, so answer completes the latest
        // start. The map entry is created by the call itself, which is what lets started tell a
        // sync that ran from one that was merely offered.
        return [this, name] {
            Completer<bool>& held = m_held[name];
            held = Completer<bool>();
            return held.future();
        };
    }
    bool started(const std::string& name) const { return m_held.count(name) > 0; }
    // The name must have been started; at throws for one that was not.
    void answer(const std::string& name) { m_held.at(name).complete(true); }

    std::unique_ptr<CollectionFeatureHost> m_host;
    std::map<std::string, Completer<bool>> m_held;
    bool m_online = true;
    bool m_extractionInitialized = true;
};

TEST_F(SyncRefreshTest, ARefreshRunsCollectionsAndContactsTogetherThenTheExtractionSync)
{
    RecordsTableState table(host(), nullptr);
    QSignalSpy refreshed(&table, &RecordsTableState::refreshed);
    table.refresh();
    EXPECT_TRUE(started("collections"));
    EXPECT_TRUE(started("contacts")) << "the contact sync starts beside the collection sync";
    // Contacts answer first on purpose: if the extraction sync followed whichever sync finished
    // first, it would start here.
    answer("contacts");
    // Lets pending continuations run, so that the check below means the extraction sync is waiting
    // and not just late.
    settle();
    EXPECT_FALSE(started("extraction")) << "the extraction sync waits for the collection sync too";
    answer("collections");
    ASSERT_TRUE(eventually([&] { return started("extraction"); }));
    settle();
    EXPECT_EQ(refreshed.count(), 0) << "the refresh waits for the extraction sync";
    answer("extraction");
    EXPECT_TRUE(eventually([&] { return refreshed.count() == 1; }));
}

TEST_F(SyncRefreshTest, WhatARefreshAndARetryStart)
{
    // After the name come four inputs (retry, online, initialized, contacts), then the three syncs
    // expected to start. For example, the plain retry has all inputs true and starts collections
    // and extraction but not contacts, while an offline case starts none.
    const struct
    {
        const char* name;
        bool retry;
        bool online;
        bool initialized;
        bool contacts;
        bool collections;
        bool contactsStarted;
        bool extraction;
    } cases[] = {
        {"refresh before the extraction service started", false, true, false, true, true, true, false},
        {"refresh without a contact sync", false, true, true, false, true, false, true},
        {"refresh offline", false, false, true, true, false, false, false},
        {"retry", true, true, true, true, true, false, true},
        {"retry before the extraction service started", true, true, false, true, true, false, false},
        {"retry offline", true, false, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the entries of the previous case; otherwise started would still report its syncs.
        m_held.clear();
        m_online = c.online;
        m_extractionInitialized = c.initialized;
        // The contact port is fixed when the host is built, so each case needs a new host. The
        // table of the previous case went out of scope before this replaces its host.
        install(c.contacts);
        RecordsTableState table(host(), nullptr);
        QSignalSpy refreshed(&table, &RecordsTableState::refreshed);
        QSignalSpy warned(&table, &RecordsTableState::warning);
        if (c.retry)
            table.retrySync();
        else
            table.refresh();
        EXPECT_EQ(started("collections"), c.collections);
        EXPECT_EQ(started("contacts"), c.contactsStarted);
        for (const char* name : {"collections", "contacts"})
            if (started(name))
                answer(name);
        if (c.extraction) {
            // A refresh starts it once the first two have answered.
            ASSERT_TRUE(eventually([&] { return started("extraction"); }));
            answer("extraction");
        }
        // A refresh has to report its end once in every case, even offline, where no sync starts
        // at all. No such signal is checked for a retry.
        if (!c.retry) {
            EXPECT_TRUE(eventually([&] { return refreshed.count() == 1; }));
        }
        // Read after the refresh has ended, so a false here means the extraction sync was skipped,
        // not that it is still to come.
        EXPECT_EQ(started("extraction"), c.extraction);
        EXPECT_EQ(warned.count(), c.online ? 0 : 1);
    }
}

TEST_F(SyncRefreshTest, AFailedCollectionSyncEndsTheRefreshWithoutTheExtractionSync)
{
    RecordsTableState table(host(), nullptr);
    QSignalSpy refreshed(&table, &RecordsTableState::refreshed);
    table.refresh();
    // One failed sync of the two is enough to skip the extraction sync, although the contacts
    // answer well.
    m_held.at("collections").completeError(std::runtime_error("offline after all"));
    answer("contacts");
    EXPECT_TRUE(eventually([&] { return refreshed.count() == 1; })) << "the gesture ends";
    EXPECT_FALSE(started("extraction"));
}


TEST_F(ScopeTest, ChipAndPlaceCellsDrawThroughReadOnlyEditorsKeptAcrossLoads)
{
    storeEveryValue(QStringLiteral("r1"), 1);
    storeOne(QStringLiteral("r2"), 2, true, QStringLiteral("u1")); // no values at all

    CollectionFeatureHost host(onlineHostPorts(this->ports()));
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading() && scope->rows().size() == 2; }));
    RecordsTableState table(&host, nullptr);
    table.setScope(scope.get());

    const RecordsTableModel& model = *table.model();
    // Rows are looked up by uid because the test does not rely on their order. Gives -1 when the
    // record is not in the model.
    const auto rowOf = [&](const QString& uid) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.data(model.index(r, 0), RecordsTableModel::UidRole).toString() == uid)
                return r;
        return -1;
    };
    const auto stateAt = [&](const QString& uid, const QString& fieldUid) -> QObject* {
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.columns()[std::size_t(c)].id == fieldUid)
                return model.data(model.index(rowOf(uid), c), RecordsTableModel::EditorStateRole).value<QObject*>();
        // ADD_FAILURE and not an ASSERT, because the fatal macros return without a value and
        // cannot be used in a lambda that returns one.
        ADD_FAILURE() << "no column " << fieldUid.toStdString();
        return nullptr;
    };
    // Without this check a missing r1 could pass for a cell without an editor in the kinds drawn
    // as text.
    ASSERT_GE(rowOf(QStringLiteral("r1")), 0);

    // By kind: the class of the cell's editor state, or none for the kinds drawn as text.
    const std::map<FieldType, const char*> expected = {
        {FieldType::text, nullptr},
        {FieldType::number, nullptr},
        {FieldType::price, nullptr},
        {FieldType::boolean, nullptr},
        {FieldType::date, nullptr},
        {FieldType::select, "pellum::collection::SelectWidgetState"},
        {FieldType::status, "pellum::collection::SelectWidgetState"},
        {FieldType::multiSelect, "pellum::collection::MultiSelectWidgetState"},
        {FieldType::location, "pellum::collection::LocationWidgetState"},
        {FieldType::file, "pellum::collection::FileWidgetState"},
        {FieldType::contact, "pellum::collection::ContactWidgetState"},
        {FieldType::multiContact, "pellum::collection::ContactWidgetState"},
        {FieldType::person, "pellum::collection::TeamMembersWidgetState"},
        {FieldType::multiPerson, "pellum::collection::TeamMembersWidgetState"},
    };
    // Guarded pointers, so a state deleted by a later load reads as null instead of dangling.
    std::map<QString, QPointer<QObject>> first;
    for (const SchemaFieldPtr& field : m_collection->fields()) {
        SCOPED_TRACE(field->uid().toStdString());
        QObject* state = stateAt(QStringLiteral("r1"), field->uid());
        // at throws for a field type missing from the map, so a new type in the fixture's
        // collection has to be listed above before this test can pass.
        const char* className = expected.at(field->type());
        if (!className) {
            EXPECT_EQ(state, nullptr);
            continue;
        }
        ASSERT_NE(state, nullptr);
        EXPECT_STREQ(state->metaObject()->className(), className);
        EXPECT_FALSE(state->property("editable").toBool()) << "table cells are read-only";
        EXPECT_EQ(stateAt(QStringLiteral("r2"), field->uid()), nullptr) << "an empty cell draws nothing";
        first[field->uid()] = state;
    }
    auto* files = qobject_cast<FileWidgetState*>(first.at(QStringLiteral("c1-f9")));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->count(), 1);
    EXPECT_EQ(files->chipLayout(), (FileChipLayout{1, 0, false})) << "one line, no overflow for one file";
    auto* place = qobject_cast<LocationWidgetState*>(first.at(QStringLiteral("c1-f8")));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->address(), QStringLiteral("Main Street 0"));
    // One editor for each non-text cell of r1 and no more: asking for r2's empty cells and for the
    // text kinds has made none.
    EXPECT_EQ(table.cellEditorCount(), int(first.size()));

    // Another load of the same page keeps each cell's state.
    await(scope->refreshRecords());
    for (const auto& [fieldUid, state] : first) {
        SCOPED_TRACE(fieldUid.toStdString());
        // Compares the objects themselves: a new state with equal contents would fail, since a
        // cell drawing the old one would lose it on every refresh.
        EXPECT_EQ(stateAt(QStringLiteral("r1"), fieldUid), state.data());
    }
    EXPECT_EQ(table.cellEditorCount(), int(first.size()));

    // A page without the record no longer shows its states.
    await(scope->setSearchQuery(QStringLiteral("nothing matches this")));
    // Waits for the empty page as well as the end of loading, so the count below is not read while
    // r1 is still among the rows.
    ASSERT_TRUE(eventually([&] { return !scope->isLoading() && scope->rows().empty(); }));
    EXPECT_EQ(table.cellEditorCount(), 0);
    // Gives any deletion already queued the chance to run, so that the state found alive below was
    // really kept. Dropping out of cellEditorCount and being destroyed are two separate steps.
    settle();
    EXPECT_FALSE(first.begin()->second.isNull()) << "a pooled cell of the table may still hold it";
}

} // namespace records_table_state_test
} // namespace pellum::test
