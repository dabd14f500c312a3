import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// Stands in for a page that is not built yet: shows its route and what it was given.
AppScaffold {
    id: root

    property var router: null
    property int branchIndex: -1
    readonly property bool current: router && (branchIndex < 0 || router.branch === branchIndex)

    function describe(map) {
        let parts = []
        for (const k in map)
            parts.push(k + " = " + map[k])
        return parts.length ? parts.join(", ") : "none"
    }

    // Until the chat home exists, its route shows the chat list.
    Loader { anchors.fill: parent; z: 1; active: root.router && root.router.location === "/home/chat"; source: "qrc:/qt/qml/Pellum/Features/Chat/ChatListPane.qml" }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.spaceM

        AppText {
            objectName: "placeholderRoute"
            Layout.alignment: Qt.AlignHCenter
            text: root.router ? root.router.route : ""
            textStyle: Theme.typography.headlineLarge
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            text: root.router ? root.router.location : ""
            textStyle: Theme.typography.titleLarge
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            text: root.router ? "Parameters: " + root.describe(root.router.params) + " · Query: " + root.describe(root.router.query) : ""
            textStyle: Theme.typography.bodySmall
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            text: "This page arrives in a later version."
            textStyle: Theme.typography.bodySmall
        }
    }
}
