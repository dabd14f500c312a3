#include "tests/features/collection/ScopeFixture.h"

#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

namespace pellum::test {

using namespace collection;

bool eventually(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return false;
        waitForEvents();
    }
    return true;
}

const char* const kSettingsPanelQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 420
    height: 900
    visible: true
    color: Theme.colors.surface
    property alias settings: settings
    CollectionViewSettings {
        id: settings
        anchors.fill: parent
        host: testHost
        scope: testScope
        autopilotHost: typeof testAutopilot !== "undefined" ? testAutopilot : null
    }
}
)";

std::unique_ptr<QObject> makeScopeWindow(QQmlEngine& engine, const char* qml, QObject* scope, std::string& error)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testScope"), scope);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/scope-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        error = component.errorString().toStdString();
    return root;
}

ActiveScopeWindow::ActiveScopeWindow(const char* qml, QObject* scope, QObject* host, int width)
    : theme(std::make_unique<ScopedTheme>()), engine(std::make_unique<QQmlEngine>())
{
    theme->giveTo(*engine);
    if (host)
        engine->rootContext()->setContextProperty(QStringLiteral("testHost"), host);
    root = makeScopeWindow(*engine, qml, scope, error);
    auto* shown = qobject_cast<QQuickWindow*>(root.get());
    if (!shown) {
        error += " (no window)";
        return;
    }
    if (width > 0)
        shown->setWidth(width);
    shown->requestActivate();
    if (QTest::qWaitForWindowActive(shown))
        window = shown;
    else
        error = "the window did not become active";
}

ActiveScopeWindow::~ActiveScopeWindow()
{
    // The views go before the engine, and the engine before the theme its views read.
    root.reset();
    engine.reset();
}

void ScopeTest::SetUp()
{
    EveryKindStoreTest::SetUp();
    m_usage = std::make_shared<RecordingCollectionUsage>();
}

void ScopeTest::TearDown()
{
    for (Completer<int>& held : m_heldCounts)
        held.complete(0);
    m_heldCounts.clear();
    settle();
    EveryKindStoreTest::TearDown();
}

CollectionScopePorts ScopeTest::ports()
{
    CollectionScopePorts p;
    p.collections = [this] { return std::vector<Collection>{*m_collection}; };
    p.countEntities = [this](EntityQuery query) -> Future<int> {
        ++m_countQueries;
        if (m_failLoads)
            return Future<int>::failed(std::make_exception_ptr(RecoverableError("disk I/O error")));
        query.organisation = QStringLiteral("org-1");
        if (m_holdCounts) {
            // Answered when the test lets it, with the count it chooses.
            Completer<int> held;
            Future<int> answer = held.future();
            m_heldCounts.push_back(std::move(held));
            return answer;
        }
        return repo().records().countEntities(std::move(query));
    };
    p.getEntities = [this](EntityQuery query) {
        query.organisation = QStringLiteral("org-1");
        return repo().records().getEntities(std::move(query));
    };
    p.reviewStatesOf = [this](QStringList uids) { return repo().records().reviewStatesOf(std::move(uids)); };
    p.viewPreference = [this](const QString&) { return m_preference; };
    p.saveViewPreference = [this](QString uid, std::optional<QString> layout, std::optional<QStringList> hidden,
                                  std::optional<QStringList> gallery) {
        m_saved.emplace_back(uid, layout, hidden, gallery);
    };
    p.setCollectionListener = [this](const std::string&, std::function<void()> callback) {
        m_collectionListener = std::move(callback);
    };
    p.me = [this] { return m_me; };
    p.usage = m_usage;
    return p;
}

void ScopeTest::changeElsewhere(const Collection& c)
{
    m_collection = c;
    if (m_collectionListener)
        m_collectionListener();
    settle();
}

std::unique_ptr<CollectionScopeState> ScopeTest::openScope(const QString& collection)
{
    auto state = std::make_unique<CollectionScopeState>(ports());
    CollectionScopeConfig config;
    config.collectionId = collection;
    state->open(config);
    return state;
}

void ScopeTest::storeRecords(int count, const QString& prefix)
{
    for (int i = 1; i <= count; ++i)
        storeOne(prefix + QString::number(i), i, true, QStringLiteral("u1"));
}

void ScopeTest::storeOne(const QString& uid, std::int64_t seqNo, bool reviewed, const QString& creator)
{
    Record::Make make = recordData(uid, QStringLiteral("c1"), QStringLiteral("org-1"), {}, 1700000000 + seqNo);
    make.seqNo = seqNo;
    make.id = reviewed ? std::optional<std::int64_t>(seqNo) : std::nullopt;
    make.reviewed = reviewed;
    make.createdByUid = creator;
    storeRecord(Record::make(std::move(make)));
}

void ScopeTest::storeEveryValue(const QString& uid, std::int64_t seqNo)
{
    std::vector<FieldValuePtr> values;
    for (const SchemaFieldPtr& field : m_collection->fields())
        values.push_back(sampleValue(field, uid));
    Record::Make make = recordData(uid, QStringLiteral("c1"), QStringLiteral("org-1"), values);
    make.seqNo = seqNo;
    make.id = seqNo;
    make.reviewed = true;
    storeRecord(Record::make(std::move(make)));
}

CollectionFeatureHost::Ports onlineHostPorts(CollectionScopePorts scope)
{
    CollectionFeatureHost::Ports ports;
    ports.scope = std::move(scope);
    ports.syncs.collections = [] { return Future<bool>::ready(true); };
    ports.isConnected = [] { return true; };
    ports.watchConnectivity = [](QObject*, std::function<void()>) {};
    ports.text = [](QString key, QString) { return key; };
    return ports;
}

} // namespace pellum::test
