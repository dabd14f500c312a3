import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// An open collection as a plain page of its records table (until the collection screen
// takes this route): the skeleton until the collection is known here, then the table.
AppScaffold {
    id: root

    property var router: null
    property int branchIndex: -1
    property var shell: null
    property var host: null
    readonly property string collectionId: router && router.params ? (router.params.collectionId || "") : ""
    readonly property bool mobileShell: Responsive.isMobile

    CollectionScope {
        id: scope
        host: root.host
        collectionId: root.collectionId
    }

    CollectionScreenSkeleton {
        anchors.fill: parent
        visible: !scope.state || !scope.state.hasCollection
        mobileShell: root.mobileShell
    }

    Column {
        anchors.fill: parent
        visible: !!scope.state && scope.state.hasCollection
        AppText {
            objectName: "collectionTitle"
            x: 16
            height: 52
            verticalAlignment: Text.AlignVCenter
            text: scope.state ? scope.state.collectionName : ""
            textStyle: Theme.typography.titleLarge
        }
        RecordsTableView {
            objectName: "recordsTableView"
            width: parent.width
            height: parent.height - 52
            host: root.host
            scope: scope.state
            mobileShell: root.mobileShell
            showCheckboxes: true
            showAddFieldColumn: true
            showPagination: true
            showEmptyView: true
            pullToRefresh: true
            bottomInset: 12
        }
    }
}
