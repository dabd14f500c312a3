import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The card of a run's state, laying out only what it is given, top to bottom: the icon and
// title, a headline, a body, a progress bar (at least 3 % filled; moving without a
// progress), a detail line, the collections as chips, a run row and a footer with a note
// and an action.
ColumnLayout {
    id: root

    property Component icon: null
    property string title
    property string headline
    property string body
    //! From 0 to 1, or below 0 for none.
    property real progress: -1
    property bool showProgress: false
    property color accentColor: Theme.colors.primary
    property string detailLine
    property var chips: []
    //! An autopilotRunRow, shown when valid.
    property var runRow: null
    property string note
    property Component action: null

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Loader { sourceComponent: root.icon }
        AppText {
            objectName: "runDetailsTitle"
            Layout.fillWidth: true
            text: root.title
            textStyle: Theme.typography.titleMedium
            elide: Text.ElideRight
        }
    }
    AppText {
        objectName: "runDetailsHeadline"
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.headline
        textStyle: Theme.typography.titleMediumEmphasized
        wrapMode: Text.WordWrap
    }
    AppText {
        objectName: "runDetailsBody"
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.body
        wrapMode: Text.WordWrap
    }
    Rectangle {
        objectName: "runDetailsBar"
        Layout.fillWidth: true
        visible: root.showProgress
        implicitHeight: 6
        radius: 3
        clip: true
        color: Theme.withAlpha(root.accentColor, 38)
        readonly property real shown: root.progress < 0 ? -1 : Math.max(0.03, Math.min(1, root.progress))
        Rectangle {
            objectName: "runDetailsBarFill"
            visible: parent.shown >= 0
            width: parent.width * Math.max(0, parent.shown)
            height: parent.height
            radius: 3
            color: root.accentColor
        }
        // Without a progress, a part runs along the bar.
        Rectangle {
            id: sweep
            visible: parent.shown < 0
            width: parent.width * 0.3
            height: parent.height
            radius: 3
            color: root.accentColor
            OnScreen { id: sweepOnScreen }
            NumberAnimation on x {
                running: sweepOnScreen.shown
                loops: Animation.Infinite
                from: -sweep.width
                to: sweep.parent.width
                duration: 1400
            }
        }
    }
    AppText {
        objectName: "runDetailsDetail"
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.detailLine
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.WordWrap
    }
    Flow {
        Layout.fillWidth: true
        visible: root.chips.length > 0
        spacing: 6
        Repeater {
            model: root.chips
            delegate: Rectangle {
                required property string modelData
                objectName: "runDetailsChip"
                implicitWidth: Math.min(chipText.implicitWidth + 16, root.width)
                implicitHeight: 24
                radius: 12
                color: Theme.colors.surfaceContainerHighest
                border.width: 0.5
                border.color: Theme.colors.outlineVariant
                AppText {
                    id: chipText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 16)
                    text: parent.modelData
                    textStyle: Theme.typography.labelSmall
                    elide: Text.ElideRight
                }
            }
        }
    }
    AutopilotRunRow {
        Layout.fillWidth: true
        visible: !!root.runRow && root.runRow.valid
        row: root.runRow ? root.runRow : { valid: false, label: "", mark: "", text: "", progress: 0 }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.minimumHeight: 32
        visible: root.note.length > 0 || root.action !== null
        AppText {
            objectName: "runDetailsNote"
            Layout.fillWidth: true
            text: root.note
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.WordWrap
        }
        Loader { sourceComponent: root.action }
    }
}
