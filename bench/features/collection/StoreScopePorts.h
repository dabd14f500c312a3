#pragma once

// The open collection's ports over the store benchmarks' collection c1 of org-1, read by u1.

#include "bench/services/collection/StoreBenchFixture.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"

namespace store_bench {

//! The baseline of the views over c1: the collection's own table of u1's drafts, in an
//! item named "shownScope" whose `shownState` is the table's scope.
inline const char* const kDraftsTableQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 1200
    height: 900
    visible: true
    Item {
        objectName: "shownScope"
        readonly property var shownState: scope.state
        anchors.fill: parent
        CollectionScope {
            id: scope
            host: testHost
            collectionId: "c1"
            ownPendingOnly: true
        }
        RecordsTableView {
            anchors.fill: parent
            host: testHost
            scope: scope.state
            showPagination: true
        }
    }
}
)";

//! The store's 10,000 records written afresh, each created by u1 and reviewed, its id and
//! sequence number its row's; a benchmark then marks its own drafts.
inline void writeReviewedRecordsOfU1()
{
    fixture().clearRecords();
    writeAllThroughTheStore();
    auto& connection = fixture().service->database().connection();
    wait(connection.execute("UPDATE collection_records SET seq_no = rowid, id = rowid, created_by = 'u1', reviewed = 1"));
}

inline CollectionScopePorts storeScopePorts()
{
    CollectionScopePorts p;
    p.collections = [] { return std::vector<Collection>{benchCollection()}; };
    p.countEntities = [](EntityQuery q) {
        q.organisation = "org-1";
        return bench::benchCollections().objects.local().records().countEntities(std::move(q));
    };
    p.getEntities = [](EntityQuery q) {
        q.organisation = "org-1";
        return bench::benchCollections().objects.local().records().getEntities(std::move(q));
    };
    p.reviewStatesOf = [](QStringList uids) {
        return bench::benchCollections().objects.local().records().reviewStatesOf(std::move(uids));
    };
    p.me = [] { return std::optional<QString>(QStringLiteral("u1")); };
    p.usage = std::make_shared<RecordingCollectionUsage>();
    return p;
}

//! A collections' feature host over \a scope, synced, connected and with keys for texts.
inline CollectionFeatureHost::Ports storeHostPorts(CollectionScopePorts scope)
{
    CollectionFeatureHost::Ports ports;
    ports.scope = std::move(scope);
    ports.syncs.collections = [] { return Future<bool>::ready(true); };
    ports.isConnected = [] { return true; };
    ports.watchConnectivity = [](QObject*, std::function<void()>) {};
    ports.text = [](QString key, QString) { return key; };
    return ports;
}

} // namespace store_bench
