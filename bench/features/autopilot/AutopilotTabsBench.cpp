// The autopilot page's tabs as QML draws them over the fake host of the view tests, the page's
// chats those of a phone of 300 (200 groups, 100 direct): the time from making the page until
// its first frame with the history of 2,000 runs shown, and with the collections tab of 200
// collections (each card not watched previews a watch over all 300 chats), each against a
// plain list of as many one-line rows in the same window (the baseline). The ratios are
// printed after the runs.

#include "bench/features/autopilot/FirstFrame.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QtPlugin>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlPropertyMap>
#include <QtQuick/QQuickItem>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)

namespace autopilot_tabs_bench {

using namespace pellum;

constexpr int kRuns = 2000;
constexpr int kCollections = 200;
constexpr int kGroupChats = 200;
constexpr int kDirectChats = 100;

const char* kPageQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.AutopilotTabs
Window {
    width: 1200
    height: 900
    visible: true
    AutopilotScreen {
        anchors.fill: parent
        host: testHost
        tab: testTab
        tabs: Component { AutopilotTabs { host: testHost } }
    }
}
)";

//! As many one-line rows as the tab has, each a text, in a plain list.
const char* kPlainListQml = R"(
import QtQuick
Window {
    width: 1200
    height: 900
    visible: true
    ListView {
        objectName: "plainList"
        anchors.fill: parent
        model: testRows
        delegate: Text { objectName: "plainRow_" + index; height: 48; text: "Row " + index }
    }
}
)";

//! The view tests' fake host with the runs and collections of the benchmark; the fixture is
//! a test case only by its base, never run as one.
class TabsWorld : public test::AutopilotPageFixture
{
public:
    TabsWorld()
    {
        QStringList watched;
        collections.clear();
        for (int i = 0; i < kCollections; ++i) {
            collections.push_back(QStringLiteral("c%1").arg(i));
            if (i % 2 == 0)
                watched << collections.back();
        }
        agentOn(watched);
        for (int i = 0; i < kRuns; ++i)
            run(QStringLiteral("run-%1").arg(i), [this, i](extraction::ExtractionRunMake& make) {
                make.triggerSource = i % 5 == 0 ? extraction::ExtractionTrigger::manual : extraction::ExtractionTrigger::scheduled;
                make.startedAt = now - std::chrono::hours(6) * (i + 1);
                make.finishedAt = *make.startedAt + std::chrono::minutes(3);
                make.heartbeatAt = std::nullopt;
                make.status = i % 7 == 0 ? extraction::ExtractionRunStatus::failed : extraction::ExtractionRunStatus::done;
                make.chunksPlanned = 4;
                make.chunksDone = 4;
            });
        autopilot::AutopilotPagePorts ports = pagePorts();
        ports.collectionName = [](QString uid) { return QStringLiteral("Deliveries and returns of ") + uid; };
        ports.saveAgent = [](extraction::ExtractionAgent next) { return Future<extraction::ExtractionAgent>::ready(next); };
        m_tabsHost = std::make_unique<autopilot::AutopilotHost>(activity(), std::move(ports));
    }

    void TestBody() override {}

    autopilot::AutopilotHost& tabsHost() { return *m_tabsHost; }
    //! Ends the page's loads once, as the first page made asks for them.
    void finishOnce()
    {
        if (!m_finished)
            finishLoads(rooms("g", kGroupChats), rooms("d", kDirectChats));
        m_finished = true;
    }

private:
    static std::vector<QString> rooms(const char* kind, int count)
    {
        std::vector<QString> out;
        for (int i = 0; i < count; ++i)
            out.push_back(QStringLiteral("!%1%2:x").arg(QLatin1String(kind)).arg(i));
        return out;
    }

    std::unique_ptr<autopilot::AutopilotHost> m_tabsHost;
    bool m_finished = false;
};

TabsWorld& world()
{
    static TabsWorld w;
    return w;
}

void runFirstFrames(benchmark::State& state, const char* qml, const std::function<void(QQmlEngine&)>& context,
                    const std::function<bool(QQuickItem*)>& shown, const std::function<void()>& afterMade = {})
{
    test::ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    context(engine);
    bench::timeFirstFrames(state, engine, qml, shown, afterMade);
}

void pageContext(QQmlEngine& engine, const char* tab)
{
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &world().tabsHost());
    engine.rootContext()->setContextProperty(QStringLiteral("testTab"), QString::fromLatin1(tab));
}

void plainContext(QQmlEngine& engine, int rows)
{
    engine.rootContext()->setContextProperty(QStringLiteral("testRows"), rows);
}

//! The page on \a tab until \a firstItem was drawn.
void BM_TabFirstFrame(benchmark::State& state, const char* tab, const char* firstItem)
{
    const QString item = QString::fromLatin1(firstItem);
    runFirstFrames(
        state, kPageQml, [tab](QQmlEngine& e) { pageContext(e, tab); },
        [item](QQuickItem* content) { return test::findItem(content, item) != nullptr; }, [] { world().finishOnce(); });
}

//! A plain list of \a rows one-line rows until its first row was drawn.
void BM_PlainListFirstFrame(benchmark::State& state, int rows)
{
    runFirstFrames(
        state, kPlainListQml, [rows](QQmlEngine& e) { plainContext(e, rows); },
        [](QQuickItem* content) { return test::findItem(content, QStringLiteral("plainRow_0")) != nullptr; });
}

BENCHMARK_CAPTURE(BM_TabFirstFrame, history, "history", "historyRow_0")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_PlainListFirstFrame, runs, kRuns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_TabFirstFrame, collections, "collections", "collectionCard_c0")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_PlainListFirstFrame, collections, kCollections)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace autopilot_tabs_bench

int main(int argc, char** argv)
{
    const auto name = [](const char* base) { return std::string(base) + "/iterations:5/manual_time"; };
    return pellum::bench::runQuickBenchmarks(
        argc, argv,
        {{name("BM_TabFirstFrame/history"), name("BM_PlainListFirstFrame/runs"),
          "history of 2,000 runs, first frame / plain list"},
         {name("BM_TabFirstFrame/collections"), name("BM_PlainListFirstFrame/collections"),
          "collections tab of 200 over 300 chats, first frame / plain list"}});
}
