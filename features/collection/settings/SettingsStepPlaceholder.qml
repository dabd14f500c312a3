import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The page of a settings step whose own page is not given yet: the step's title over an
// empty surface.
Item {
    id: root

    property var host: null
    //! The step's name ("settings", "layout", ...).
    property string step: ""
    property string title: ""
    //! For a field's configuration: the field's name.
    property string detail: ""

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "settingsPage_" + root.step

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 6
        AppText {
            objectName: "settingsPlaceholderTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textStyle: Theme.typography.titleMedium
            color: Theme.colors.onSurfaceVariant
        }
        AppText {
            visible: root.detail.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.detail
            elide: Text.ElideRight
            color: Theme.colors.onSurfaceVariant
        }
    }
}
