// The autopilot's drafts queue over 5,000 drafts of the user among the 10,000 records of the
// store benchmarks: the time from making the queue until its first page of 25 was drawn,
// against the collection screen's table with pagination on the same scope (the user's own
// drafts) in the same window. The ratio is printed after the runs.

#include "bench/features/collection/StoreScopePorts.h"
#include "bench/features/autopilot/FirstFrame.h"
#include "bench/services/collection/StoreBenchFixture.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QtPlugin>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>


Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)

namespace autopilot_queue_bench {

using namespace pellum;
using namespace pellum::collection;
namespace sb = store_bench;

constexpr int kDrafts = 5000;
constexpr int kPageRows = 25;

const char* kQueueQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.AutopilotTabs
Window {
    width: 1200
    height: 900
    visible: true
    AutopilotDraftsPanel {
        objectName: "shownScope"
        readonly property var shownState: scopeState
        anchors.fill: parent
        collectionHost: testHost
        collectionUid: "c1"
    }
}
)";

//! The store's 10,000 records, the newest 5,000 unreviewed drafts of u1, written once.
void ensureStore()
{
    static bool written = false;
    if (written)
        return;
    written = true;
    sb::writeReviewedRecordsOfU1();
    auto& connection = sb::fixture().service->database().connection();
    sb::wait(connection.execute("UPDATE collection_records SET reviewed = 0, id = NULL WHERE rowid > ?1",
                                {database::Value(static_cast<std::int64_t>(sb::kRecords - kDrafts))}));
}

CollectionFeatureHost& host()
{
    static CollectionFeatureHost h(sb::storeHostPorts(sb::storeScopePorts()));
    return h;
}

//! The scope's first page of 25 rows out of the 5,000 drafts is there.
bool firstPageShown(QQuickItem* content)
{
    QQuickItem* item = test::findItem(content, QStringLiteral("shownScope"));
    auto* state = item ? qobject_cast<CollectionScopeState*>(item->property("shownState").value<QObject*>()) : nullptr;
    return state && !state->isLoading() && state->rowCount() == kPageRows && state->totalCount() == kDrafts;
}

void BM_QueueFirstPage(benchmark::State& state, const char* qml)
{
    ensureStore();
    test::ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host());
    bench::timeFirstFrames(state, engine, qml, firstPageShown);
}

BENCHMARK_CAPTURE(BM_QueueFirstPage, queue, kQueueQml)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_QueueFirstPage, table, store_bench::kDraftsTableQml)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace autopilot_queue_bench

int main(int argc, char** argv)
{
    return pellum::bench::runQuickBenchmarks(
        argc, argv,
        {{"BM_QueueFirstPage/queue/iterations:5/manual_time", "BM_QueueFirstPage/table/iterations:5/manual_time",
          "queue's first page over 5,000 drafts / the collection table on the same scope"}});
}
