import QtQuick
import Pellum.Ui

// The narrow layout on xs windows, the wide one on every larger class. The class follows the
// window, not the space this item is given.
Item {
    id: root

    property Component narrow: null
    property Component wide: null
    readonly property bool showsNarrow: Responsive.isXs
    readonly property alias item: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.showsNarrow ? root.narrow : root.wide
    }
}
