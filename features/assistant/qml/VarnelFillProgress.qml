import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The conversation's fill under the assistant's turn: its card while it runs and until the
// assistant told how it went, which opens the drafts view on the fill's first collection,
// and the line of this conversation's reads waiting behind it, 8 below the card. It stands
// above the footer's own content (12 below it) or beneath it (12 above).
ColumnLayout {
    id: root

    property var fill: null
    //! Beneath the footer's content (a turn runs or a question waits), else above it.
    property bool beneath: false
    //! Whether the footer shows it in this place now.
    property bool placed: true

    readonly property bool hasCard: !!fill && fill.hasCard
    readonly property bool hasWaiting: !!fill && fill.waitingLine.length > 0

    objectName: "varnelFillProgress"
    visible: placed && (hasCard || hasWaiting)
    spacing: 8

    Item { Layout.preferredHeight: root.beneath ? 12 - root.spacing : 0; visible: root.beneath }

    VarnelFillCard {
        id: card
        Layout.fillWidth: true
        Layout.maximumWidth: 400
        visible: root.hasCard
        title: root.fill ? root.fill.title : ""
        percent: root.fill ? root.fill.percent : ""
        progress: root.fill ? root.fill.progress : 0
        done: !!root.fill && root.fill.done
        status: root.fill ? root.fill.status : ""
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.onPressAction: root.openDrafts()
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.openDrafts()
        }
    }

    AppText {
        objectName: "varnelFillWaiting"
        Layout.fillWidth: true
        visible: root.hasWaiting
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.fill ? root.fill.waitingLine : ""
        font.family: Theme.typography.bodySmall.font.family
        font.pixelSize: 13
        lineHeight: 1.35
        lineHeightMode: Text.ProportionalHeight
        color: Theme.colors.onSurfaceVariant
    }

    Item { Layout.preferredHeight: root.beneath ? 0 : 12 - root.spacing; visible: !root.beneath }

    //! Opens the drafts view of the screen around, focused on the fill's first collection;
    //! nothing without one.
    function openDrafts() {
        if (root.fill && root.fill.collectionId.length > 0)
            root.VarnelDraftsOpener.openDrafts(root.fill.collectionId)
    }
}
