import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A label-value row of a settings card: the label in the muted colour at the start, and at
// the end either the trailing item or the value on one line. With a tap handler the row is
// tappable and ends in a chevron.
Item {
    id: root

    property string label
    property string value
    //! Replaces the value text.
    property Component trailing: null
    property var tapHandler: null
    readonly property bool tappable: typeof tapHandler === "function"

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(36, row.implicitHeight)
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label + (value.length > 0 ? ": " + value : "")
    Accessible.onPressAction: if (tappable) root.tapHandler()

    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 8
        color: Theme.colors.onSurface
        opacity: root.tappable && mouse.containsMouse ? 0.06 : 0
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 12

        AppText {
            objectName: "settingsRowLabel"
            text: root.label
            color: Theme.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        Loader {
            active: root.trailing !== null
            visible: active
            sourceComponent: root.trailing
            Layout.alignment: Qt.AlignVCenter
        }
        AppText {
            objectName: "settingsRowValue"
            visible: root.trailing === null
            text: root.value
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignRight
            // As wide as the text, narrower (elided) only when the row runs out of room: a
            // layout shrinks only the items that fill, so this one fills up to its text.
            // Whole pixels: the layout rounds widths, and a fraction less elides the text.
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
        }
        AppIcon {
            visible: root.tappable
            name: "chevron_right"
            size: 18
            color: Theme.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignVCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.tappable
        hoverEnabled: true
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapHandler()
    }
}
