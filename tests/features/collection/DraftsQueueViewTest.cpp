// The autopilot's drafts queue as QML draws it over two drafts of the temporary store: the
// list, and a draft opened alone or beside its chats, each view of the draft given the
// queue's own scope.
#include "features/collection/state/CollectionScope.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QtPlugin>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlPropertyMap>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)

namespace pellum::test {
namespace drafts_queue_view_test {

using namespace collection;

const char* kQueueQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.AutopilotTabs
Window {
    width: testCase.width
    height: 800
    visible: true
    AutopilotDraftsPanel {
        objectName: "queue"
        anchors.fill: parent
        collectionHost: testHost
        collectionUid: "c1"
        openDraftUid: testCase.draft
        openDraftRowUid: testCase.draft
        dualPane: testCase.dual ? true : undefined
        chatsWanted: testCase.dual ? true : false
    }
}
)";

class DraftsQueueViewTest : public ScopeTest
{
};

TEST_F(DraftsQueueViewTest, AnOpenedDraftShowsInTheLayoutOfItsWidthOverTheQueuesScope)
{
    storeOne(QStringLiteral("r1"), 1, false, QStringLiteral("u1"));
    storeOne(QStringLiteral("r2"), 2, false, QStringLiteral("u1"));
    const struct
    {
        const char* name;
        int width;
        const char* draft;
        bool dual;
        const char* layout;
        bool chats;
    } cases[] = {
        {"the list", 900, "", false, "list", false},
        {"alone", 700, "r1", false, "record", false},
        {"beside its chats", 1000, "r2", true, "sideBySide", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionFeatureHost::Ports hostPorts = onlineHostPorts(ports());
        RecordViewPorts& view = hostPorts.recordView;
        view.visible = [](QString uid) {
            Record::Make make = recordData(uid, QStringLiteral("c1"), QStringLiteral("org-1"), {}, 1700000000);
            make.reviewed = false;
            make.createdByUid = QStringLiteral("u1");
            return Future<std::optional<Record>>::ready(Record::make(std::move(make)));
        };
        view.stateOf = [](QString) { return Future<std::optional<RecordReviewState>>::ready(std::nullopt); };
        view.setCollectionListener = [](const std::string&, std::function<void()>) {};
        view.save = [](Record record, QSet<QString>) { return Future<Record>::ready(record); };
        view.deleteRecord = [](Record) { return Future<void>::ready(); };
        view.review.acceptAll = [](ReviewRequest) { return Future<bool>::ready(true); };
        view.review.decline = [](ReviewRequest) { return Future<bool>::ready(true); };
        CollectionFeatureHost host(std::move(hostPorts));
        ScopedTheme theme;
        QQmlEngine engine;
        theme.giveTo(engine);
        QQmlPropertyMap testCase;
        testCase.insert(QStringLiteral("width"), c.width);
        testCase.insert(QStringLiteral("draft"), QString::fromLatin1(c.draft));
        testCase.insert(QStringLiteral("dual"), c.dual);
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host);
        engine.rootContext()->setContextProperty(QStringLiteral("testCase"), &testCase);
        std::string error;
        std::unique_ptr<QObject> root = makeScopeWindow(engine, kQueueQml, nullptr, error);
        ASSERT_TRUE(root) << error;
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        QQuickItem* content = window->contentItem();
        QQuickItem* queue = findItem(content, QStringLiteral("queue"));
        ASSERT_NE(queue, nullptr);
        ASSERT_TRUE(eventually([&] {
            auto* scope = qobject_cast<CollectionScopeState*>(queue->property("scopeState").value<QObject*>());
            return scope && scope->rowCount() == 2;
        })) << "both drafts in the queue";
        ASSERT_TRUE(eventually([&] { return queue->property("draftLayout").toString() == QLatin1String(c.layout); }))
            << queue->property("draftLayout").toString().toStdString();
        if (QLatin1String(c.layout) == QLatin1String("list")) {
            EXPECT_NE(findVisibleItem(content, QStringLiteral("draftsQueueTable")), nullptr);
            EXPECT_EQ(findItem(content, QStringLiteral("draftsQueueRecord")), nullptr);
            continue;
        }
        QQuickItem* record = nullptr;
        ASSERT_TRUE(eventually([&] { return (record = findVisibleItem(content, QStringLiteral("draftsQueueRecord"))) != nullptr; }));
        auto* recordScope = qobject_cast<CollectionScope*>(record->property("scope").value<QObject*>());
        ASSERT_NE(recordScope, nullptr) << "the record view is given the queue's scope";
        EXPECT_EQ(recordScope->state(), queue->property("scopeState").value<QObject*>());
        EXPECT_EQ(record->property("recordUid").toString(), QString::fromLatin1(c.draft));
        QQuickItem* chats = findVisibleItem(content, QStringLiteral("draftsQueueChats"));
        EXPECT_EQ(chats != nullptr, c.chats);
        if (chats) {
            EXPECT_EQ(qobject_cast<CollectionScope*>(chats->property("scope").value<QObject*>()), recordScope)
                << "the chats beside it read the same scope";
        }
    }
}

} // namespace drafts_queue_view_test
} // namespace pellum::test
