import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The page frame: the body above an optional bottom bar on the page background.
Rectangle {
    id: root

    default property alias body: bodyHolder.data
    property Item bottom: null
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
            implicitHeight: root.bottom ? root.bottom.implicitHeight : 0
            visible: root.bottom !== null
        }
    }

    onBottomChanged: if (bottom) { bottom.parent = bottomHolder; bottom.width = Qt.binding(() => bottomHolder.width) }
    Component.onCompleted: if (bottom) { bottom.parent = bottomHolder; bottom.width = Qt.binding(() => bottomHolder.width) }
}
