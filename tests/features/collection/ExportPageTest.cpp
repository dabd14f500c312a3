// The export page of a collection's settings over the every-kind collection: the count
// line and the drafts, which records an export asks for, its download and share, its
// progress and failures, and leaving the page while a file is written.
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/settings/ExportPageState.h"
#include "features/collection/models/UnreviewedFilter.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/collection/export/ExportErrors.h"
#include "services/collection/models/FieldFilter.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <stdexcept>

namespace pellum::test {
namespace export_page_test {

using namespace collection;
using namespace collection::recordexport;
using Properties = CollectionListPorts::Properties;

// Checks the export page's counts, requests, messages and file handling against a real scope over
// the temporary store, with the ports that leave the page replaced by recording fakes. SetUp()
// stores six records, opens the scope and builds the host; page() then makes the page state on
// first use, which may at once ask for a draft count. Draft counts, and exports when m_holdExport
// is set, are completed by hand, so a test decides the order in which answers arrive. Other
// answers are ready futures whose effects show after settle() or eventually(). The last two tests
// draw the page inside the settings panel and share the same host and scope.
class ExportPageTest : public ScopeTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first: the store calls and the scope below rest on it.
        ScopeTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        // Three reviewed records, two drafts of u1 (the user) and one of u2.
        storeOne("r1", 1, true, "u1");
        storeOne("r2", 2, true, "u1");
        storeOne("r3", 3, true, "u1");
        storeOne("d1", 4, false, "u1");
        storeOne("d2", 5, false, "u1");
        // A draft of another user, which the view leaves out: 3 reviewed and 2 own drafts make the
        // total of 5 awaited below, out of 6 stored.
        storeOne("x1", 6, false, "u2");
        m_scope = openScope();
        // The view lists the reviewed records and the user's own drafts.
        ASSERT_TRUE(eventually([&] { return m_scope->hasCollection() && m_scope->totalCount() == 5; }));

        // The local variable hides the inherited method of the same name, hence the explicit this.
        CollectionFeatureHost::Ports ports = onlineHostPorts(this->ports());
        // Joins key and argument, so "collections.records_count" with 3 reads
        // "collections.records_count:3" and the tests can check both without translations.
        ports.text = [](QString key, QString arg) { return arg.isEmpty() ? key : key + ":" + arg; };
        // Reads m_unreviewed at each call. The page learns of a new value only when it asks again,
        // for instance after m_reviewChanged().
        ports.scope.unreviewedCount = [this](QString) { return std::optional<int>(m_unreviewed); };
        // Keeps the page's callback for the tests to call. The returned function ends the watch
        // and empties the member, so m_reviewChanged may be called only while a page is watching.
        ports.scope.watchReview = [this](std::function<void()> changed) {
            m_reviewChanged = std::move(changed);
            return std::function<void()>([this] { m_reviewChanged = nullptr; });
        };
        // The page's draft counts are answered by hand, in any order.
        ports.scope.countEntities = [this](EntityQuery query) {
            // Query and answer share an index: m_draftAnswers[i] completes the count asked for by
            // m_draftQueries[i].
            m_draftQueries.push_back(query);
            m_draftAnswers.emplace_back();
            return m_draftAnswers.back().future();
        };
        ports.settings.exportRecords = [this](RecordExportRequest request) {
            m_requests.push_back(request);
            // A copy of the page's progress callback, so that a test can report progress while the
            // export is held.
            m_progress = request.progress;
            // Holding wins over a set failure. The caller gets a future that stays open until the
            // test completes m_heldExport.
            if (m_holdExport) {
                m_heldExport.emplace_back();
                return m_heldExport.back().future();
            }
            if (m_exportFailure)
                return Future<RecordExportResult>::failed(m_exportFailure);
            // Reports 4 rows, a number that differs from the view's counts of 3 and 5; the
            // row_count in the analytics must therefore come from the result and not from the
            // page.
            return Future<RecordExportResult>::ready(written(4));
        };
        ports.settings.saveFile = [this](QString path, QString name) {
            // Notes whether the file exists at this moment, since the page deletes it once the
            // save is over.
            m_saved.push_back({path, name, QFile::exists(path)});
            return Future<bool>::ready(m_userSaves);
        };
        ports.settings.exportShareFile = [this](QString path, RecordExportFormat format, QString collection,
                                                QString organisation) {
            m_shared.push_back(QStringList{path, formatName(format), collection, organisation});
            return Future<QVariantMap>::ready(QVariantMap{{"name", QFileInfo(path).fileName()}, {"localFile", path}});
        };
        // The three kinds of message share one list with a prefix, so a single comparison checks
        // kind, text and the absence of others.
        ports.settings.showError = [this](QString text) { m_messages << "error:" + text; };
        ports.settings.showWarning = [this](QString text) { m_messages << "warning:" + text; };
        ports.settings.showSuccess = [this](QString text) { m_messages << "success:" + text; };
        ports.list.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties& properties) {
            const std::string event = analytics::wireName(tracked).toStdString();
            m_events.emplace_back(event, properties);
        };
        m_host = std::make_unique<CollectionFeatureHost>(std::move(ports));
    }
    void TearDown() override
    {
        // The page holds plain pointers to the host and the scope, so it goes first; the scope
        // goes before the base fixture is torn down.
        m_page.reset();
        m_scope.reset();
        ScopeTest::TearDown();
    }

    // Made on first use, so a test can change m_unreviewed, the selection or the filters before
    // the page sees them. Resetting m_page stands for the user leaving it.
    ExportPageState& page()
    {
        if (!m_page) {
            m_page = std::make_unique<ExportPageState>();
            m_page->setHost(m_host.get());
            m_page->setScope(m_scope.get());
        }
        return *m_page;
    }

    //! A file the fake engine wrote, of \a rows rows.
    RecordExportResult written(int rows)
    {
        // The number grows with each call, so the first file of a test is Collection_c1_1.csv and
        // no two exports share a path. The ending is csv whatever format was asked for.
        const QString path = m_files.filePath(QStringLiteral("Collection_c1_%1.csv").arg(++m_exports));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Only a heading is written. The row count is just reported in the result; the page's
        // handling of the file does not depend on its content.
        file.write("Id\r\n");
        return {path, rows};
    }

    // Expects nothing to be selected yet and no uid twice, because it waits until the selected
    // reviewed and unreviewed records add up to the number given.
    void select(const QStringList& uids)
    {
        for (const QString& uid : uids)
            m_scope->toggleRecordSelection(uid, true);
        ASSERT_TRUE(eventually([&] {
            const SelectionSplit& split = m_scope->selectionSplit();
            return split.reviewed().size() + split.unreviewed().size() == uids.size();
        }));
    }

    std::unique_ptr<CollectionScopeState> m_scope;
    std::unique_ptr<CollectionFeatureHost> m_host;
    std::unique_ptr<ExportPageState> m_page;
    QTemporaryDir m_files;
    int m_exports = 0;
    // The total of drafts the host reports for the collection. It is separate from the count of
    // matching drafts, which m_draftAnswers gives.
    int m_unreviewed = 2;
    std::function<void()> m_reviewChanged;
    std::vector<EntityQuery> m_draftQueries;
    // A deque, because adding at its end does not move the completers already handed out.
    std::deque<Completer<int>> m_draftAnswers;
    std::vector<RecordExportRequest> m_requests;
    std::function<void(double)> m_progress;
    bool m_holdExport = false;
    std::deque<Completer<RecordExportResult>> m_heldExport;
    // Null lets exports succeed; otherwise every export that is not held fails with it.
    std::exception_ptr m_exportFailure;
    // One call of the save dialog: the file offered, the name suggested, and whether the file was
    // there when asked.
    struct Saved
    {
        QString path;
        QString name;
        bool existed;
    };
    std::vector<Saved> m_saved;
    // False plays a user who cancels the save dialog.
    bool m_userSaves = true;
    std::vector<QStringList> m_shared;
    QStringList m_messages;
    std::vector<std::pair<std::string, Properties>> m_events;
};

// Three reviewed records and two drafts are selected: without drafts 3 count, with them 5. The
// scope knows which are which, so the answer needs no query.
TEST_F(ExportPageTest, ASelectionCountsItsDraftsOnlyWhenIncluded)
{
    select({"r1", "r2", "r3", "d1", "d2"});
    EXPECT_TRUE(page().hasDrafts());
    EXPECT_EQ(page().exportCount(), 3);
    EXPECT_EQ(page().countLine(), "collections.records_selected:3");
    page().setIncludeDrafts(true);
    EXPECT_EQ(page().exportCount(), 5);
    EXPECT_TRUE(m_draftQueries.empty()) << "a selection needs no draft count";

    page().download("csv");
    settle();
    ASSERT_EQ(m_requests.size(), 1u);
    // The order matters to this comparison: the reviewed records come first and the drafts after
    // them.
    EXPECT_EQ(m_requests[0].recordUids, (QStringList{"r1", "r2", "r3", "d1", "d2"}));
    EXPECT_TRUE(m_requests[0].includeDrafts);
    page().setIncludeDrafts(false);
    page().download("xlsx");
    settle();
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1].recordUids, (QStringList{"r1", "r2", "r3"}));
    EXPECT_EQ(m_requests[1].format, RecordExportFormat::xlsx);
}

// The view's total of 5 includes the user's two drafts, so the page must know their number to show
// 5 - 2 = 3 while the switch is off, and 5 once it is on.
TEST_F(ExportPageTest, TheViewsOwnDraftsAreTakenOutOfItsCountUnlessIncluded)
{
    EXPECT_TRUE(page().hasDrafts());
    // The count is asked for although the switch is off, since it is needed for the subtraction.
    ASSERT_EQ(m_draftQueries.size(), 1u) << "the view lists the user's drafts: they are counted";
    EXPECT_EQ(m_draftQueries[0].scope, ReviewScope::unreviewedMine("u1"));
    m_draftAnswers[0].complete(2);
    settle();
    EXPECT_EQ(page().exportCount(), 3);
    EXPECT_EQ(page().countLine(), "collections.records_count:3");
    page().setIncludeDrafts(true);
    EXPECT_EQ(m_draftQueries.size(), 1u) << "the same inputs: no new count";
    EXPECT_EQ(page().exportCount(), 5);
}

// The switch can be set while there are no drafts, but it is not shown as on, and nothing is
// subtracted from the view's total.
TEST_F(ExportPageTest, WithoutDraftsTheSwitchIsOffAndTheCountIsTheViews)
{
    m_unreviewed = 0;
    EXPECT_FALSE(page().hasDrafts());
    page().setIncludeDrafts(true);
    EXPECT_FALSE(page().includeDraftsShown());
    EXPECT_TRUE(m_draftQueries.empty());
    EXPECT_EQ(page().exportCount(), m_scope->totalCount()) << "the view's count as it stands";
    EXPECT_EQ(page().countLine(), "collections.records_count:5");
    // The total is raised to 2 in the same step, so the false that follows can come only from the
    // missing user.
    m_me.reset();
    m_unreviewed = 2;
    EXPECT_FALSE(page().hasDrafts()) << "nobody is signed in";
}

// With only drafts on show and the switch off, the export would hold nothing: the count is 0, the
// line says so and download() does nothing. Switching drafts on asks for the first count, and the
// export then names the user's own drafts.
TEST_F(ExportPageTest, OnlyDraftsShownExportTheUsersMatchingDraftsOrNothing)
{
    await(m_scope->showUnreviewedOnly(true));
    EXPECT_EQ(page().exportCount(), 0);
    EXPECT_EQ(page().countLine(), "collections.settings_menu.export.empty");
    EXPECT_FALSE(page().canExport());
    page().download("csv");
    settle();
    EXPECT_TRUE(m_requests.empty()) << "an export with nothing to hold does not start";

    page().setIncludeDrafts(true);
    ASSERT_EQ(m_draftQueries.size(), 1u);
    EXPECT_EQ(m_draftQueries[0].scope, ReviewScope::unreviewedMine("u1"));
    EXPECT_EQ(m_draftQueries[0].entityTypeUids, QStringList{"c1"});
    m_draftAnswers[0].complete(2);
    settle();
    EXPECT_EQ(page().exportCount(), 2);
    page().download("csv");
    ASSERT_TRUE(eventually([&] { return !m_requests.empty(); }));
    // d2 has number 5 and d1 number 4. The draft x1, with the higher number 6, belongs to u2 and
    // is left out.
    EXPECT_EQ(m_requests[0].recordUids, (QStringList{"d2", "d1"})) << "the user's drafts, newest number first";
}

// The switch keeps showing what the user chose, while takesDrafts() stays false because the filter
// excludes drafts. The count is therefore the view's own 3 and needs no query.
TEST_F(ExportPageTest, ReviewedOnlyViewNeverTakesDrafts)
{
    // The pseudo-filter expecting no: reviewed records only.
    const SchemaFieldPtr pseudo = UnreviewedFilter::field(m_scope->collection(), "Unreviewed");
    await(m_scope->upsertFilter(std::make_shared<BooleanFieldFilter>(
        filterCommon(pseudo, QString::fromLatin1(UnreviewedFilter::kEntity)), false)));
    // The filter has three states: unset, true for drafts only, and false for reviewed only. This
    // makes sure it is set to false and not merely unset.
    ASSERT_EQ(m_scope->unreviewedFilter(), false);
    ASSERT_TRUE(eventually([&] { return m_scope->totalCount() == 3; }));
    page().setIncludeDrafts(true);
    EXPECT_TRUE(page().includeDraftsShown());
    EXPECT_FALSE(page().takesDrafts());
    EXPECT_TRUE(m_draftQueries.empty());
    EXPECT_EQ(page().exportCount(), 3);
}

// Two counts are open at once and are answered in reverse order. The page must keep the answer to
// its latest inputs, or a slow old query would overwrite the newer count.
TEST_F(ExportPageTest, ALateDraftCountIsDropped)
{
    page().setIncludeDrafts(true);
    ASSERT_EQ(m_draftQueries.size(), 1u);
    EXPECT_FALSE(m_draftQueries[0].textQuery.has_value());
    // The search text is one of the inputs of the count, so changing it asks again while the first
    // query is still open.
    await(m_scope->setSearchQuery("Field"));
    ASSERT_EQ(m_draftQueries.size(), 2u);
    EXPECT_EQ(m_draftQueries[1].textQuery, QString("Field"));
    m_draftAnswers[1].complete(1);
    settle();
    // The answer to the query without search text arrives last; taking it would show 7 instead of
    // 1.
    m_draftAnswers[0].complete(7);
    settle();
    EXPECT_EQ(page().draftCount(), 1);
    // Nothing that the key holds changed: no new count.
    m_reviewChanged();
    EXPECT_EQ(m_draftQueries.size(), 2u);
    // The draft total is part of what the count depends on, so a change from 2 to 3 makes the next
    // review notice ask again.
    m_unreviewed = 3;
    m_reviewChanged();
    EXPECT_EQ(m_draftQueries.size(), 3u) << "a new draft total counts again";
}

// Follows one download to its end and then a cancelled one. The temporary file is deleted in both,
// but only the saved one shows a message.
TEST_F(ExportPageTest, DownloadSavesTheFileThenDeletesIt)
{
    // At most one tile is open: opening xlsx closes csv, and a tap on the open tile closes it.
    page().toggleTile("csv");
    EXPECT_EQ(page().expandedFormat(), "csv");
    page().toggleTile("xlsx");
    EXPECT_EQ(page().expandedFormat(), "xlsx");
    page().toggleTile("xlsx");
    EXPECT_EQ(page().expandedFormat(), "");

    page().download("csv");
    ASSERT_TRUE(eventually([&] { return !m_saved.empty(); }));
    settle();
    ASSERT_EQ(m_requests.size(), 1u);
    // No list at all means everything, which differs from an empty list; the latter would ask for
    // no records.
    EXPECT_FALSE(m_requests[0].recordUids.has_value()) << "an unnarrowed view exports every record";
    EXPECT_EQ(m_requests[0].collectionId, "c1");
    const QStringList table = m_scope->visibleTableFields();
    // Compared as sets, because the request carries the visible columns without an order.
    EXPECT_EQ(m_requests[0].visibleColumns, QSet<QString>(table.begin(), table.end()));
    EXPECT_TRUE(m_saved[0].existed);
    EXPECT_EQ(m_saved[0].name, "Collection_c1_1.csv");
    EXPECT_FALSE(QFile::exists(m_saved[0].path)) << "the temporary file is gone";
    EXPECT_EQ(m_messages, QStringList{"success:collections.settings_menu.export.saved"});
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].first, "records_exported");
    // The whole map is compared, so a property added to or dropped from the event fails here. The
    // scope is "all" as nothing narrows the view.
    EXPECT_EQ(m_events[0].second, (Properties{{"collection_id", "c1"},
                                              {"format", "csv"},
                                              {"include_drafts", false},
                                              {"action", "download"},
                                              {"scope", "all"},
                                              {"row_count", 4}}));
    EXPECT_FALSE(page().running());

    m_userSaves = false;
    page().download("csv");
    ASSERT_TRUE(eventually([&] { return m_saved.size() == 2; }));
    settle();
    EXPECT_FALSE(QFile::exists(m_saved[1].path));
    EXPECT_EQ(m_messages.size(), 1) << "a cancelled dialog shows nothing";
}

// The export is held open so that the running state can be looked at before it ends.
TEST_F(ExportPageTest, ProgressShowsWhileTheExportRuns)
{
    m_holdExport = true;
    page().download("xlsx");
    ASSERT_TRUE(eventually([&] { return !m_heldExport.empty(); }));
    EXPECT_TRUE(page().running());
    EXPECT_EQ(page().runningFormat(), "xlsx");
    EXPECT_EQ(page().runningAction(), "download");
    EXPECT_FALSE(page().canExport());
    EXPECT_EQ(page().preparingLabel(), "collections.settings_menu.export.preparing 0%");
    // The fraction is shown as a rounded percentage: 0.416 is 41.6, shown as 42%.
    m_progress(0.416);
    EXPECT_EQ(page().preparingLabel(), "collections.settings_menu.export.preparing 42%");
    // Both are ignored while an export runs, a share just as much as a second download.
    page().download("csv");
    page().shareToChat("csv");
    EXPECT_EQ(m_requests.size(), 1u) << "one export at a time";
    m_heldExport[0].complete(written(1));
    ASSERT_TRUE(eventually([&] { return !m_saved.empty(); }));
    settle();
    EXPECT_FALSE(page().running());
    // -1 stands for no export running, which keeps it apart from the 0 of one that has just begun.
    EXPECT_EQ(page().progress(), -1.0);
}

// The export goes on after the page is gone, so its ending may not touch the page but still has to
// delete the file, which nobody else would do.
TEST_F(ExportPageTest, LeavingDuringADownloadDeletesTheFileWithoutADialog)
{
    m_holdExport = true;
    page().download("csv");
    ASSERT_TRUE(eventually([&] { return !m_heldExport.empty(); }));
    m_page.reset();
    // The file is written only after the page was destroyed, so its removal cannot be the work of
    // the page's destructor.
    const RecordExportResult result = written(2);
    m_heldExport[0].complete(result);
    settle();
    EXPECT_TRUE(m_saved.empty());
    EXPECT_FALSE(QFile::exists(result.path));
    EXPECT_TRUE(m_messages.isEmpty());
}

// Both limits lead to the same error type and text, and other exceptions to the general one. The
// text "disk full" does not reach the user.
TEST_F(ExportPageTest, FailuresTellTooLargeApartFromTheRest)
{
    struct Case
    {
        std::exception_ptr failure;
        const char* type;
        const char* message;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(ExportRowLimitError()), "too_large", "error:collections.settings_menu.export.too_large"},
        {std::make_exception_ptr(ExportSizeLimitError()), "too_large", "error:collections.settings_menu.export.too_large"},
        {std::make_exception_ptr(std::runtime_error("disk full")), "unknown", "error:collections.settings_menu.export.failed"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that index 0 and the single message belong to the case at
        // hand.
        m_events.clear();
        m_messages.clear();
        m_exportFailure = c.failure;
        page().download("xlsx");
        ASSERT_TRUE(eventually([&] { return !m_events.empty(); }));
        settle();
        EXPECT_EQ(m_events[0].first, "records_export_failed");
        EXPECT_EQ(m_events[0].second.value("error_type"), c.type);
        // There is no result to count, so the event leaves the property out and does not send a 0.
        EXPECT_FALSE(m_events[0].second.contains("row_count"));
        EXPECT_EQ(m_messages, QStringList{c.message});
        EXPECT_FALSE(page().running());
        EXPECT_TRUE(m_saved.empty());
    }
}

// Unlike a download, a share leaves the file in place: the sheet is given its path and reads it
// later.
TEST_F(ExportPageTest, ShareHandsTheStoredFileToTheSheetAndKeepsIt)
{
    QSignalSpy ready(&page(), &ExportPageState::shareReady);
    page().shareToChat("xlsx");
    ASSERT_TRUE(eventually([&] { return ready.count() == 1; }));
    ASSERT_EQ(m_shared.size(), 1u);
    // Skips the path at index 0, which depends on the temporary folder, and compares format,
    // collection and organisation.
    EXPECT_EQ(m_shared[0].mid(1), (QStringList{"xlsx", "c1", "org-1"}));
    EXPECT_TRUE(QFile::exists(m_shared[0][0])) << "the sheet sends the export as the file's local copy";
    const QVariantList files = ready.at(0).at(0).toList();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toMap().value("localFile").toString(), m_shared[0][0]);
    EXPECT_EQ(m_events[0].second.value("action"), "share_to_chat");
}

// Calls resolveRecordUids() directly with plain inputs, without page or scope, so each rule can be
// seen alone.
TEST_F(ExportPageTest, WhichRecordsAnExportAsksFor)
{
    // A fake listing that answers each review scope with its own uids and records the asks.
    std::vector<EntityQuery> asked;
    const auto getEntities = [&](EntityQuery query) {
        asked.push_back(query);
        std::vector<Record> page;
        // One made-up uid for each review scope, so the resulting list shows which scopes were
        // asked and in what order.
        const QString tag = query.scope == ReviewScope::reviewedOnly() ? "rev" : "mine";
        page.push_back(Record::make(recordData(tag, "c1", "org-1")));
        return Future<std::vector<Record>>::ready(std::move(page));
    };
    ExportInputs base;
    base.collectionUid = "c1";
    base.me = QStringLiteral("u1");
    struct Case
    {
        const char* name;
        std::function<void(ExportInputs&)> edit;
        // No value means that the export is not limited to a list; an empty list means that there
        // is nothing to export.
        std::optional<QStringList> uids;
        // The number of queries expected. It is 0 where the answer follows from the inputs alone,
        // as with a selection.
        int asks;
    };
    const std::vector<Case> cases{
        {"nothing narrows the view", [](ExportInputs&) {}, std::nullopt, 0},
        {"selection without drafts",
         [](ExportInputs& in) {
             in.hasSelection = true;
             in.selectedReviewed = {"a", "b"};
             in.selectedUnreviewed = {"c"};
         },
         QStringList{"a", "b"}, 0},
        {"selection with drafts",
         [](ExportInputs& in) {
             in.hasSelection = true;
             in.selectedReviewed = {"a", "b"};
             in.selectedUnreviewed = {"c"};
             in.takesDrafts = true;
         },
         QStringList{"a", "b", "c"}, 0},
        {"only drafts shown, not taken", [](ExportInputs& in) { in.unreviewedFilter = true; }, QStringList{}, 0},
        {"only drafts shown, taken",
         [](ExportInputs& in) {
             in.unreviewedFilter = true;
             in.takesDrafts = true;
         },
         QStringList{"mine"}, 1},
        {"searched", [](ExportInputs& in) { in.search = "x"; }, QStringList{"rev"}, 1},
        {"searched with drafts",
         [](ExportInputs& in) {
             in.search = "x";
             in.takesDrafts = true;
         },
         QStringList{"rev", "mine"}, 2},
    };
    for (const Case& c : cases) {
        asked.clear();
        // A fresh copy each time, so the edits of one case do not reach the next.
        ExportInputs in = base;
        c.edit(in);
        EXPECT_EQ(await(resolveRecordUids(getEntities, in)), c.uids) << c.name;
        EXPECT_EQ(int(asked.size()), c.asks) << c.name;
        for (const EntityQuery& query : asked) {
            EXPECT_EQ(query.sort, EntitySort::numberDesc) << c.name;
            // The fake returns one record, fewer than the limit of 500, so reading a scope ends
            // after its first page and the asks stay at one per scope.
            EXPECT_EQ(query.limit, 500) << c.name;
            EXPECT_EQ(query.entityTypeUids, QStringList{"c1"}) << c.name;
            EXPECT_EQ(query.textQuery, in.search.isEmpty() ? std::nullopt : std::optional<QString>(in.search)) << c.name;
        }
    }
}

// The 1203 stored here and the 3 of SetUp() make 1206, read as pages of 500, 500 and 206. The
// third is shorter than the limit and ends the reading, so no query follows at offset 1500.
TEST_F(ExportPageTest, MatchingRecordsAreReadInPagesOf500NewestFirst)
{
    // Numbers run from 101 to 1303, above those of SetUp(), so bulk1203 must come first.
    for (int i = 1; i <= 1203; ++i)
        storeOne("bulk" + QString::number(i), 100 + i, true, "u1");
    std::vector<int> offsets;
    const auto getEntities = [&](EntityQuery query) {
        offsets.push_back(query.offset);
        return m_host->scopePorts().getEntities(std::move(query));
    };
    ExportInputs in;
    in.collectionUid = "c1";
    const QStringList uids = await(matchingUids(getEntities, in, ReviewScope::reviewedOnly()));
    EXPECT_EQ(uids.size(), 1206) << "the 1203 and the three reviewed records";
    EXPECT_EQ(uids.front(), "bulk1203");
    // As a set the size is unchanged: no record was read twice where two pages meet.
    EXPECT_EQ(QSet<QString>(uids.begin(), uids.end()).size(), 1206);
    EXPECT_EQ(offsets, (std::vector<int>{0, 500, 1000}));
}

//! The export step as the settings panel draws it, in both themes: the count line, the
//! drafts row, a tile that opens on a tap and whose download runs an export.
TEST_F(ExportPageTest, TheExportStepDrawsItsCountTilesAndButtons)
{
    for (const bool dark : {false, true}) {
        // Both rounds share the fixture, so without this the second theme would find the first
        // one's request and pass without its own click.
        m_requests.clear();
        ScopedTheme theme;
        theme.theme.setDark(dark);
        QQmlEngine engine;
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), m_host.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testScope"), m_scope.get());
        QQmlComponent component(&engine);
        component.setData(kSettingsPanelQml, QUrl(QStringLiteral("qrc:/export-test.qml")));
        // Declared after the engine, so the window is destroyed before the engine it was made
        // with.
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        auto* settings = root->property("settings").value<QQuickItem*>();
        auto* controller = qobject_cast<CollectionSettingsController*>(settings->property("controller").value<QObject*>());
        ASSERT_NE(controller, nullptr);
        // Goes to the step through the controller; what is tested is the export page and not the
        // way to it.
        controller->navigateToNamed(QStringLiteral("export"));
        QQuickItem* content = window->contentItem();
        // In view once the slide has ended.
        ASSERT_TRUE(eventually([&] {
            QQuickItem* shown = findVisibleItem(content, QStringLiteral("settingsPage_export"));
            return shown &&
                   std::abs(settings->property("pageOffset").toReal() - (controller->count() - 1) * shown->width()) < 0.5 &&
                   std::abs(shown->mapToScene(QPointF(0, 0)).x() - settings->mapToScene(QPointF(0, 0)).x()) < 0.5;
        }));
        // The settings root it slid away from stays made but is not drawn past the panel's edge.
        QQuickItem* rootPage = findItem(content, QStringLiteral("settingsPage_settings"));
        ASSERT_NE(rootPage, nullptr);
        // Multiplies the opacities up through the parents, because an item may be fully opaque
        // itself and still not be drawn under a parent with opacity 0.
        const auto drawnOpacity = [](QQuickItem* item) {
            double opacity = 1;
            for (; item; item = item->parentItem())
                opacity *= item->opacity();
            return opacity;
        };
        EXPECT_EQ(drawnOpacity(rootPage), 0.0);
        EXPECT_EQ(drawnOpacity(findVisibleItem(content, QStringLiteral("settingsPage_export"))), 1.0);
        QQuickItem* count = nullptr;
        ASSERT_TRUE(eventually([&] { return (count = findVisibleItem(content, "exportCountLine")) != nullptr; }));
        ASSERT_FALSE(m_draftAnswers.empty());
        // The last answer belongs to the page just made; in the second round the earlier ones are
        // from the first theme's page. With 2 drafts the line shows 5 - 2 = 3.
        m_draftAnswers.back().complete(2);
        ASSERT_TRUE(eventually([&] { return count->property("text").toString() == "collections.records_count:3"; }))
            << count->property("text").toString().toStdString();
        EXPECT_EQ(findVisibleItem(content, "exportNoDrafts"), nullptr) << "the user has drafts";
        EXPECT_EQ(findVisibleItem(content, "exportDownload_csv"), nullptr) << "tiles start closed";

        QQuickItem* row = findVisibleItem(content, "exportTileRow_csv");
        ASSERT_NE(row, nullptr);
        clickCentre(window, row);
        QQuickItem* download = nullptr;
        ASSERT_TRUE(eventually([&] { return (download = findVisibleItem(content, "exportDownload_csv")) != nullptr; }));
        EXPECT_NE(findVisibleItem(content, "exportShare_csv"), nullptr);
        // The tile clips what it holds while it opens: the button takes clicks once it is in.
        QQuickItem* tile = findVisibleItem(content, "exportTile_csv");
        ASSERT_NE(tile, nullptr);
        // Waits until the button's lower edge lies inside the tile and the tile has reached its
        // full height, with half a pixel allowed for rounding.
        ASSERT_TRUE(eventually([&] {
            const QPointF bottom = download->mapToItem(tile, QPointF(0, download->height()));
            return download->height() > 0 && download->width() > 0 && bottom.y() <= tile->height() + 0.5 &&
                   std::abs(tile->height() - tile->implicitHeight()) < 0.5;
        }));
        saveShot(window, "PELLUM_SETTINGS_SHOTS", dark ? QStringLiteral("export-dark") : QStringLiteral("export-light"));
        clickCentre(window, download);
        ASSERT_TRUE(eventually([&] { return !m_requests.empty(); })) << "the download button runs an export";
        EXPECT_EQ(m_requests[0].format, RecordExportFormat::csv);
        // Lets the export finish while the window and the engine still exist, as both go at the
        // end of the round.
        settle();
    }
}

//! The drafts switch and the open tile go with the export step: the settings panel made
//! again over the screen's history of the open settings (as the narrow shell's sheet takes
//! over from the side panel) shows them as the user left them; a new visit starts afresh.
TEST_F(ExportPageTest, TheChoicesOnThePageGoWithItsStepToAPanelMadeAgain)
{
    ScopedTheme theme;
    // Outlives both panels: it is the one thing they have in common besides host, scope and theme,
    // so choices seen in the second panel can only have been carried over through these.
    CollectionScreenState screen;
    screen.setHost(m_host.get());
    screen.setScope(m_scope.get());
    screen.openSettings(QStringLiteral("export"));
    // Builds a panel in the caller's engine and returns the state behind its export page, or null.
    // The caller owns engine and root, and the returned pointer is good only as long as that root.
    const auto shownPage = [&](QQmlEngine& engine, std::unique_ptr<QObject>& root) -> ExportPageState* {
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), m_host.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testScope"), m_scope.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testScreen"), &screen);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Pellum.Features.Collection
Window {
    width: 420
    height: 900
    visible: true
    CollectionViewSettings { anchors.fill: parent; host: testHost; scope: testScope; screenState: testScreen }
}
)", QUrl(QStringLiteral("qrc:/export-again-test.qml")));
        root.reset(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root)
            return nullptr;
        QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
        ExportPageState* state = nullptr;
        // The result is not checked here: after a timeout the state is still null, which the
        // callers assert on.
        eventually([&] {
            QQuickItem* page = findVisibleItem(content, QStringLiteral("settingsPage_export"));
            state = page ? qobject_cast<ExportPageState*>(page->property("state").value<QObject*>()) : nullptr;
            return state != nullptr;
        });
        return state;
    };
    {
        // The inner block destroys the first panel before the second is made, so the choices
        // cannot be read from a page that is still alive. The root is declared after the engine
        // and so goes first.
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        ExportPageState* first = shownPage(engine, root);
        ASSERT_NE(first, nullptr);
        // The switch is shown as on only when there are drafts, so without this the checks below
        // would prove nothing.
        ASSERT_TRUE(first->hasDrafts());
        EXPECT_FALSE(first->includeDraftsShown());
        first->setIncludeDrafts(true);
        first->toggleTile(QStringLiteral("xlsx"));
        ASSERT_TRUE(first->includeDraftsShown());
        settle();
    }
    {
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        ExportPageState* again = shownPage(engine, root);
        ASSERT_NE(again, nullptr);
        // Nothing was set on this second page state; both values come from the step kept by the
        // screen.
        EXPECT_TRUE(again->includeDraftsShown());
        EXPECT_EQ(again->expandedFormat(), QStringLiteral("xlsx"));
        settle();
    }
    // A new opening of the export starts with the page's own defaults.
    screen.openSettings(QStringLiteral("export"));
    {
        // A third panel over the same screen: only the new call of openSettings() differs from the
        // second, so it is what brings back the switch in its off state and the closed tiles.
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        ExportPageState* fresh = shownPage(engine, root);
        ASSERT_NE(fresh, nullptr);
        EXPECT_FALSE(fresh->includeDraftsShown());
        EXPECT_EQ(fresh->expandedFormat(), QString());
        settle();
    }
}

} // namespace export_page_test
} // namespace pellum::test
