// The assistant's drafts view of a conversation that drafted 4,000 records, 200 in each of 20
// collections, over the store benchmarks' records: the time from making the view until the
// first group's page of 25 was drawn, and from a review notification that takes a draft of
// the first group away (or gives it back) until the view drawn again shows it; against the
// collection screen's table over one collection of the same number of drafts, made, and read
// again. The resident memory the second making of the window added until it was drawn is
// printed beside each (the first also loads the types). The ratios are printed after the
// runs.

#include "bench/features/autopilot/FirstFrame.h"
#include "bench/features/collection/StoreScopePorts.h"
#include "bench/services/collection/StoreBenchFixture.h"
#include "features/assistant/state/VarnelDraftsState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QFile>
#include <QtCore/QtPlugin>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>

// Times two kinds of QML window over one record store: the assistant's grouped drafts view and a
// single collection table. ensureStore() reshapes the stored records once, host() serves them to
// the tables, and a Conversation tells the drafts state which records belong to it. The first two
// benchmarks make a window per iteration; the other two keep one window and time the way from a
// trigger to a drawn frame. In each case small predicates look into the item tree to decide
// whether the expected rows are there.
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)

namespace drafts_view_bench {

using namespace pellum;
using namespace pellum::collection;
using assistant::VarnelDraftsState;
namespace sb = store_bench;

constexpr int kGroups = 20;
constexpr int kPerGroup = 200;
constexpr int kDrafts = kGroups * kPerGroup;
// The predicates below compare the tables' row count with this, so it has to equal the page size
// the tables really load, or they never hold.
constexpr int kPageRows = 25;

// The names benchDrafts and testHost are context properties, which must be set on the engine
// before this is created. The fake host returns the same drafts state to any owner and gives each
// translation key back as its own text.
const char* kViewQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 1200
    height: 900
    visible: true
    QtObject {
        id: fakeHost
        readonly property string conversationId: "conv"
        function makeDraftsView(owner) { return benchDrafts }
        function makeFillPanel(owner) { return null }
        function t(key) { return key }
    }
    VarnelDraftsView {
        anchors.fill: parent
        host: fakeHost
        collectionHost: testHost
        conversationId: "conv"
        collectionUid: "d0"
    }
}
)";

// The fields are the fixture's own, so the stored records fit these collections as they fit the
// one they were written for.
Collection collectionWithUid(const QString& uid)
{
    Collection::Make make;
    make.uid = uid;
    make.organisation = "org-1";
    make.name = QStringLiteral("Bench %1").arg(uid);
    make.prefix = "BE";
    make.fields = sb::fixture().fields;
    return Collection::make(make);
}

// Integer division puts records 0 to 199 in d0, 200 to 399 in d1 and 3,800 to 3,999 in d19. It
// must agree with the collection update in ensureStore().
QString groupOf(int i)
{
    return QStringLiteral("d%1").arg(i / kPerGroup);
}

//! The store's 10,000 records of u1: the first 4,000 unreviewed drafts, 200 in each of the
//! collections d0 to d19; the next 4,000 unreviewed drafts of c1; the rest reviewed in c1.
void ensureStore()
{
    // The flag makes this a one-time step, as each benchmark's Engine calls it on the same store.
    static bool written = false;
    if (written)
        return;
    written = true;
    sb::writeReviewedRecordsOfU1();
    auto& connection = sb::fixture().service->database().connection();
    sb::wait(connection.execute("UPDATE collection_records SET reviewed = 0, id = NULL WHERE rowid <= ?1",
                                {database::Value(static_cast<std::int64_t>(2 * kDrafts))}));
    // The twenty collections live in the scope's ports only, not in the store's table.
    sb::wait(connection.execute("PRAGMA foreign_keys = OFF"));
    // Row ids start at 1, hence the subtraction: row 200 gives 199 / 200 = 0 and so d0, row 201
    // gives d1. Rows 4,001 to 8,000 keep c1, which leaves the plain table 4,000 drafts as well.
    sb::wait(connection.execute("UPDATE collection_records SET collection = 'd' || ((rowid - 1) / ?1) WHERE rowid <= ?2",
                                {database::Value(static_cast<std::int64_t>(kPerGroup)),
                                 database::Value(static_cast<std::int64_t>(kDrafts))}));
    // SQLite doesn't check existing rows when enforcement comes back on, so the moved records
    // stay.
    sb::wait(connection.execute("PRAGMA foreign_keys = ON"));
}

const std::vector<Collection>& collections()
{
    static const std::vector<Collection> all = [] {
        std::vector<Collection> out{sb::benchCollection()};
        for (int g = 0; g < kGroups; ++g)
            out.push_back(collectionWithUid(QStringLiteral("d%1").arg(g)));
        return out;
    }();
    return all;
}

CollectionFeatureHost& host()
{
    static CollectionFeatureHost h([] {
        CollectionScopePorts scope = sb::storeScopePorts();
        // Replaces just the list of collections in the store's ports, so that d0 to d19 can be
        // found beside the bench collection.
        scope.collections = [] { return collections(); };
        return sb::storeHostPorts(std::move(scope));
    }());
    return h;
}

//! What the review reads of the conversation: the first 4,000 records, newest first; with
//! \a fewer, without the last draft of d0.
struct Conversation
{
    std::vector<VarnelDraftsState::Entry> drafts(bool fewer) const
    {
        std::vector<VarnelDraftsState::Entry> out;
        const auto& records = sb::fixture().records;
        // The skipped index is 199, the last one in d0, which leaves that group 199 drafts and the
        // others 200. The falling number kDrafts - i runs from 4,000 down to 1 and gives the
        // newest-first order.
        for (int i = 0; i < kDrafts; ++i)
            if (!fewer || i != kPerGroup - 1)
                out.push_back({records[std::size_t(i)].uid(), groupOf(i), records[std::size_t(i)].uid(), qint64(kDrafts - i)});
        return out;
    }
    // Read anew at each request for the unreviewed drafts, so flipping it takes effect at the next
    // read.
    bool fewer = false;
    // Set while a drafts state follows the conversation and empty otherwise; calling it when empty
    // would throw.
    std::function<void()> notify;
};

// The ports hold the conversation by reference, so it has to outlive the returned state. Callers
// declare it first for that reason. The futures are ready from the start, so the lists themselves
// add no waiting.
std::unique_ptr<VarnelDraftsState> makeDrafts(Conversation& conversation)
{
    VarnelDraftsState::Ports ports;
    ports.unreviewed = [&conversation](QString) { return Future<std::vector<VarnelDraftsState::Entry>>::ready(conversation.drafts(conversation.fewer)); };
    ports.reviewed = [](QString) { return Future<std::vector<VarnelDraftsState::Entry>>::ready({}); };
    ports.pendingChanges = [](QString) { return Future<std::vector<VarnelDraftsState::Entry>>::ready({}); };
    // Keeps the state's callback for the benchmark to call, and returns the function that drops it
    // again.
    ports.follow = [&conversation](std::function<void()> changed) -> std::function<void()> {
        conversation.notify = changed;
        return [&conversation] { conversation.notify = {}; };
    };
    ports.collection = [](const QString& uid) -> std::optional<Collection> {
        for (const Collection& c : collections())
            if (c.uid() == uid)
                return c;
        return std::nullopt;
    };
    ports.looking = [](const QString&) { return false; };
    return std::make_unique<VarnelDraftsState>(std::move(ports));
}

//! Resident memory in kilobytes.
long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the number of resident pages, counted here at 4 KB each: 25,000
    // pages give 100,000 KB. An unreadable file gives 0.
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// Gives null while the table or its state doesn't exist yet, so the predicates can be asked at any
// moment of loading.
CollectionScopeState* scopeOf(QQuickItem* content, const QString& table)
{
    QQuickItem* item = test::findItem(content, table);
    return item ? qobject_cast<CollectionScopeState*>(item->property("scopeState").value<QObject*>()) : nullptr;
}

//! The first group's table shows its first page of \a total drafts.
bool firstGroupShown(QQuickItem* content, int total)
{
    // The total is what tells the two states of the conversation apart: with 199 or 200 drafts the
    // first page still has 25 rows.
    CollectionScopeState* scope = scopeOf(content, QStringLiteral("varnelDraftsTable_d0"));
    return scope && !scope->isLoading() && scope->rowCount() == kPageRows && scope->totalCount() == total;
}

bool tableShown(QQuickItem* content)
{
    QQuickItem* item = test::findItem(content, QStringLiteral("shownScope"));
    auto* scope = item ? qobject_cast<CollectionScopeState*>(item->property("shownState").value<QObject*>()) : nullptr;
    return scope && !scope->isLoading() && scope->rowCount() == kPageRows && scope->totalCount() == kDrafts;
}

// Sets up what both windows need: the records, the theme, the import path and the collection host.
// The theme is declared before the engine, so it is destroyed after it.
struct Engine
{
    Engine()
    {
        ensureStore();
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host());
    }
    test::ScopedTheme theme;
    QQmlEngine engine;
};

void BM_FirstGroup(benchmark::State& state)
{
    Engine e;
    long grew = 0;
    int making = 0;
    for (auto _ : state) {
        Conversation conversation;
        std::unique_ptr<VarnelDraftsState> drafts = makeDrafts(conversation);
        // Must come before the window is made, because the view asks its host for this object.
        e.engine.rootContext()->setContextProperty(QStringLiteral("benchDrafts"), drafts.get());
        const long before = residentKb();
        const double ms = bench::msToFirstFrame(e.engine, kViewQml,
                                                [](QQuickItem* content) { return firstGroupShown(content, kPerGroup); });
        // The second making: the first also loads the types.
        if (++making == 2)
            grew = residentKb() - before;
        // Cleared before drafts is destroyed at the end of the pass, and before the failure check,
        // so that the early return leaves no old state in the context either.
        e.engine.rootContext()->setContextProperty(QStringLiteral("benchDrafts"), nullptr);
        if (ms < 0) {
            state.SkipWithError("the drafts view never showed");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    state.counters["rss_kb"] = double(grew);
}

// The counterpart of BM_FirstGroup. It needs no state per pass, since the table reads through the
// shared host.
void BM_TableFirstPage(benchmark::State& state)
{
    Engine e;
    long grew = 0;
    int making = 0;
    for (auto _ : state) {
        const long before = residentKb();
        const double ms = bench::msToFirstFrame(e.engine, store_bench::kDraftsTableQml, tableShown);
        // The second making: the first also loads the types.
        if (++making == 2)
            grew = residentKb() - before;
        if (ms < 0) {
            state.SkipWithError("the table never showed");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    state.counters["rss_kb"] = double(grew);
}

//! Runs the loop until \a shown holds and a frame was drawn while it held; milliseconds, or
//! -1 after 30 s.
double msUntilDrawn(QQuickWindow* window, const std::function<bool(QQuickItem*)>& shown, const std::function<void()>& start)
{
    QElapsedTimer clock;
    // The clock starts before the trigger, so the work that start() does itself is counted.
    clock.start();
    bool drawn = false;
    // A frame counts only if the content is right when its swap is handled. With the window as
    // context object the handler runs on the window's thread, also when a render thread sends the
    // signal, so drawn needs no lock.
    const QMetaObject::Connection swapped = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        drawn = drawn || shown(window->contentItem());
    });
    start();
    while (!drawn && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asks for one more frame once the content is right; a scene with nothing left to change
        // might otherwise not swap again, and the wait would run to its limit.
        if (shown(window->contentItem()))
            window->update();
    }
    // The handler refers to this function's locals and must be gone before they are.
    QObject::disconnect(swapped);
    return drawn ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// The caller owns the window, which outlives the component that made it. If the QML fails to load,
// the errors go to stderr and the result is null.
std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine& engine, const char* qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/drafts-view-bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return window;
}

void BM_Notification(benchmark::State& state)
{
    Engine e;
    Conversation conversation;
    std::unique_ptr<VarnelDraftsState> drafts = makeDrafts(conversation);
    e.engine.rootContext()->setContextProperty(QStringLiteral("benchDrafts"), drafts.get());
    std::unique_ptr<QQuickWindow> window = makeWindow(e.engine, kViewQml);
    // The first showing is waited for here, outside the measured passes. It also gives the state
    // time to follow the conversation, which the later notify() call needs.
    if (!window || msUntilDrawn(window.get(), [](QQuickItem* c) { return firstGroupShown(c, kPerGroup); }, [] {}) < 0) {
        state.SkipWithError("the drafts view never showed");
        return;
    }
    for (auto _ : state) {
        // The first pass expects 199 drafts, the second 200, and so on. As the expected total
        // differs from the one on screen, the old content can't end the wait.
        conversation.fewer = !conversation.fewer;
        const int total = kPerGroup - (conversation.fewer ? 1 : 0);
        const double ms = msUntilDrawn(window.get(), [total](QQuickItem* c) { return firstGroupShown(c, total); },
                                       [&] { conversation.notify(); });
        if (ms < 0) {
            state.SkipWithError("the drafts view never showed the new draft");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    // The window goes first, while the drafts state and its context property still exist, so its
    // bindings never see them vanish.
    window.reset();
    e.engine.rootContext()->setContextProperty(QStringLiteral("benchDrafts"), nullptr);
}

void BM_TableReread(benchmark::State& state)
{
    Engine e;
    std::unique_ptr<QQuickWindow> window = makeWindow(e.engine, store_bench::kDraftsTableQml);
    if (!window || msUntilDrawn(window.get(), tableShown, [] {}) < 0) {
        state.SkipWithError("the table never showed");
        return;
    }
    // No null check is needed: tableShown() has just found this item and its state.
    QQuickItem* item = test::findItem(window->contentItem(), QStringLiteral("shownScope"));
    auto* scope = qobject_cast<CollectionScopeState*>(item->property("shownState").value<QObject*>());
    for (auto _ : state) {
        // The table on screen already satisfies tableShown(), so this flag keeps a frame from
        // before retry() from ending the wait.
        bool began = false;
        const double ms = msUntilDrawn(window.get(), [&](QQuickItem* c) { return began && !scope->isLoading() && tableShown(c); },
                                       [&] {
                                           scope->retry();
                                           began = true;
                                       });
        if (ms < 0) {
            state.SkipWithError("the table never showed again");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}

// Manual time takes the value each pass reports with SetIterationTime, in seconds. The fixed count
// also ensures the second making, without which rss_kb would stay 0.
BENCHMARK(BM_FirstGroup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_TableFirstPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
// Ten passes are five with the draft taken away and five with it given back, so both directions
// weigh the same in the mean.
BENCHMARK(BM_Notification)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_TableReread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace drafts_view_bench

int main(int argc, char** argv)
{
    // The names carry the iteration count and the manual_time suffix as the library builds them. A
    // changed Iterations() value above has to be changed here too, or the ratio finds no run to
    // match.
    return pellum::bench::runQuickBenchmarks(
        argc, argv,
        {{"BM_FirstGroup/iterations:5/manual_time", "BM_TableFirstPage/iterations:5/manual_time",
          "drafts view of 20 groups of 200 to its first group drawn / one collection table of 4,000 drafts"},
         {"BM_Notification/iterations:10/manual_time", "BM_TableReread/iterations:10/manual_time",
          "drafts view from a review notification to the new draft drawn / the table read again and drawn"}});
}
