import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// The activity line of the running turn: the thinking mascot, what it does, how long it has
// worked, and the work in progress folded under it.
ColumnLayout {
    id: footer
    //! The activity state of the running turn.
    property var activity: null
    //! The text table (`t(key)`).
    property var texts: null
    objectName: "assistantActivity"
    spacing: 2
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spaceS
        VarnelBuddy {
            Layout.alignment: Qt.AlignTop
            moodName: footer.activity ? footer.activity.mood : "thinking"
        }
        AppText {
            objectName: "assistantActivityText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
            // What it does, then how long it has worked.
            text: !footer.activity ? ""
                  : footer.activity.workedText.length > 0 ? footer.activity.activityText + " · " + footer.activity.workedText
                  : footer.activity.activityText
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        AppIconButton {
            objectName: "assistantActivityToggle"
            visible: !!footer.activity && footer.activity.footerLines.length > 0
            icon: footer.activity && footer.activity.footerExpanded ? "arrow_down" : "forward"
            label: footer.texts
                   ? footer.texts.t(footer.activity && footer.activity.footerExpanded ? "a11y.collapse" : "a11y.expand")
                   : ""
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
