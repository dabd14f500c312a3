import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The activity line of the running turn, with the work in progress folded under it.
ColumnLayout {
    id: footer
    //! The activity state of the running turn.
    property var activity: null
    //! The text of a key of the text table.
    property var t: function (key) { return key }
    objectName: "assistantActivity"
    spacing: 2
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spaceS
        Spinner { implicitWidth: 14; implicitHeight: 14 }
        AppText {
            objectName: "assistantActivityText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: footer.activity ? footer.activity.activityText : ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        AppIconButton {
            visible: !!footer.activity && footer.activity.footerLines.length > 0
            icon: footer.activity && footer.activity.footerExpanded ? "arrow_down" : "forward"
            label: footer.t(footer.activity && footer.activity.footerExpanded ? "a11y.collapse" : "a11y.expand")
            pressHandler: function () { footer.activity.toggleFooter() }
        }
    }
    Repeater {
        model: footer.activity && footer.activity.footerExpanded ? footer.activity.footerLines : []
        AppText {
            required property string modelData
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spaceL
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: modelData
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }
}
