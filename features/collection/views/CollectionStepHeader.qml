import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The header of a settings step: an optional back button, the title and a close button.
RowLayout {
    id: root

    property string title: ""
    property bool showBack: false
    property string backLabel: ""
    property string closeLabel: ""

    signal back()
    signal close()

    spacing: Theme.spaceS

    AppIconButton {
        label: root.backLabel
        objectName: "stepHeaderBack"
        visible: root.showBack
        icon: "arrow_back"
        size: 16
        pressHandler: function () { root.back() }
    }
    AppText {
        objectName: "stepHeaderTitle"
        Layout.fillWidth: true
        text: root.title
        textStyle: Theme.typography.titleMedium
        weight: Font.DemiBold
        elide: Text.ElideRight
    }
    AppIconButton {
        label: root.closeLabel
        objectName: "stepHeaderClose"
        icon: "close"
        size: 16
        pressHandler: function () { root.close() }
    }
}
