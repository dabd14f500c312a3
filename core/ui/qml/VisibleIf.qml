import QtQuick
import Pellum.Ui

// Shows its content only on the smallest window class, and only when `xs` is set; takes no
// space otherwise.
Item {
    id: root

    default property alias content: holder.data
    property bool xs: false
    readonly property bool shown: xs && Responsive.isXs

    visible: shown
    implicitWidth: shown ? holder.childrenRect.width : 0
    implicitHeight: shown ? holder.childrenRect.height : 0

    Item {
        id: holder
        anchors.fill: parent
    }
}
