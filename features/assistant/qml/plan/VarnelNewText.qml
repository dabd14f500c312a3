import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A proposed text, and when it replaces a different one, a small pill that shows or hides
// the old text under it, set off by a rule at its start edge.
ColumnLayout {
    id: root
    //! { text, old (empty when nothing is replaced), key, open, toggleLabel }
    property var entry: ({})
    property var textStyle: Theme.typography.bodySmall
    property color color: Theme.colors.onSurfaceVariant
    signal toggle(string key)

    objectName: "varnelNewText"
    spacing: 4
    AppText {
        objectName: "varnelNewTextText"
        Layout.fillWidth: true
        visible: text.length > 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: root.entry.text || ""
        textStyle: root.textStyle
        color: root.color
    }
    RowLayout {
        Layout.fillWidth: true
        visible: !!root.entry.open
        spacing: 6
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 2
            color: Theme.colors.outlineVariant
        }
        AppText {
            objectName: "varnelNewTextOld"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.entry.old || ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
            opacity: 0.7
        }
    }
    Rectangle {
        objectName: "varnelNewTextToggle"
        visible: (root.entry.old || "").length > 0
        implicitWidth: toggleRow.implicitWidth + 12
        implicitHeight: toggleRow.implicitHeight + 4
        radius: height / 2
        color: "transparent"
        border.width: 0.5
        border.color: Theme.colors.outlineVariant
        Accessible.role: Accessible.Button
        Accessible.name: root.entry.toggleLabel || ""
        Accessible.onPressAction: root.toggle(root.entry.key)
        RowLayout {
            id: toggleRow
            anchors.centerIn: parent
            spacing: 2
            AppText {
                textFormat: Text.PlainText
                text: root.entry.toggleLabel || ""
                textStyle: Theme.typography.labelSmall
                color: Theme.colors.onSurfaceVariant
            }
            AppIcon {
                name: root.entry.open ? "expand_less" : "expand_more"
                size: 12
                color: Theme.colors.onSurfaceVariant
            }
        }
        TapHandler { onTapped: root.toggle(root.entry.key) }
    }
}
