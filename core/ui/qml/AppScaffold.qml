import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The page frame: the body above an optional bottom bar on the page background. (Items
// already have a final "bottom" anchor line, hence "bottomBar".)
Rectangle {
    id: root

    default property alias body: bodyHolder.data
    // Not "bottom": that name is the anchor line every Item already has (and may not be redeclared).
    property Item bottomBar: null
    property color backgroundColor: Theme.colors.pageBackground

    color: backgroundColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: bodyHolder
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Item {
            id: bottomHolder
            Layout.fillWidth: true
            implicitHeight: root.bottomBar ? root.bottomBar.implicitHeight : 0
            visible: root.bottomBar !== null
        }
    }

    onBottomBarChanged: if (bottomBar) { bottomBar.parent = bottomHolder; bottomBar.width = Qt.binding(() => bottomHolder.width) }
    Component.onCompleted: if (bottomBar) { bottomBar.parent = bottomHolder; bottomBar.width = Qt.binding(() => bottomHolder.width) }
}
