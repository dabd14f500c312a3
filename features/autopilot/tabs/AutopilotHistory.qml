import QtQuick
import Pellum.Ui
import Pellum.Features.AutopilotTabs
import Pellum.Features.Autopilot

// The history tab: the user's runs, newest first, one line each in one rounded container,
// or the empty text. Only the lines within the scrolling pane's view (and a screen's
// worth around it) are made, so a long history builds no more than a page of lines.
Item {
    id: root

    property AutopilotHost host: null
    property AutopilotPageState page: null
    //! The pane that scrolls the tab; without one every line is made.
    property Flickable flickable: null

    readonly property int count: page ? page.historyCount : 0
    // A line's run row with its padding: 16 above, 8 below.
    readonly property real rowHeight: 24 + probe.implicitHeight
    readonly property real listHeight: count * rowHeight
    // The lines in view, from the pane's scroll position and this item's place in it.
    readonly property real topInPane: flickable ? (flickable.contentY, y, mapToItem(flickable.contentItem, 0, 0).y) : 0
    readonly property real viewTop: flickable ? flickable.contentY - topInPane - flickable.height : 0
    readonly property real viewBottom: flickable ? flickable.contentY - topInPane + 2 * flickable.height : listHeight
    readonly property int first: Math.max(0, Math.floor(viewTop / rowHeight))
    readonly property int last: Math.min(count, Math.ceil(viewBottom / rowHeight))

    objectName: "autopilotHistory"
    implicitHeight: count === 0 ? empty.implicitHeight : listHeight + 8

    // Measures a line: both of its texts, never shown.
    AutopilotRunRow {
        id: probe
        visible: false
        row: ({ label: "M", text: "M", mark: "check", progress: 0 })
    }

    AppText {
        id: empty
        objectName: "historyEmpty"
        visible: root.count === 0
        width: parent.width
        text: root.host ? root.host.t("settings.ai_autopilot.history_empty") : ""
        textStyle: Theme.typography.bodyMedium
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }

    Rectangle {
        objectName: "historyList"
        visible: root.count > 0
        width: parent.width
        height: root.listHeight
        radius: 16
        color: Theme.colors.surfaceContainerLow
        clip: true

        Repeater {
            model: Math.max(0, root.last - root.first)
            delegate: Item {
                required property int index
                readonly property int runIndex: root.first + index
                objectName: "historyRow_" + runIndex
                y: runIndex * root.rowHeight
                width: parent.width
                height: root.rowHeight
                AutopilotRunRow {
                    x: 16
                    y: 16
                    width: parent.width - 32
                    row: root.page ? (root.page.revision, root.page.historyRow(parent.runIndex)) : {}
                }
            }
        }
    }
}
