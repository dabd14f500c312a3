import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// The record number column: the draft or pending-change mark, the number and the sync
// icon, then the open (or review) link, which keeps its room while hidden.
RowLayout {
    id: root

    property string seqNo
    property bool draft: false
    property bool pendingChange: false
    property bool needsReview: false
    property int syncStatus: 0 /* synced */
    property bool showOpen: false
    property var onOpen: null
    property var onRetry: null
    property var host: null
    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        DraftIcon {
            visible: root.draft
            size: 14
        }
        PendingChangeIcon {
            visible: !root.draft && root.pendingChange
            host: root.host
            size: 14
        }
        AppText {
            objectName: "recordNumber"
            visible: root.seqNo.length > 0
            Layout.fillWidth: false
            Layout.maximumWidth: 80
            text: root.seqNo
            elide: Text.ElideRight
            textStyle: Theme.typography.bodyMedium
        }
        RecordSyncIcon {
            status: root.syncStatus
            host: root.host
            onRetry: root.onRetry
        }
        Item { Layout.fillWidth: true }
    }
    AppText {
        objectName: "openLink"
        opacity: root.showOpen ? 1 : 0
        text: root.needsReview ? root.t("collections.review.review") : root.t("common.open")
        color: root.needsReview ? Theme.colors.warning : Theme.colors.tertiary
        textStyle: Theme.typography.bodySmall
        elide: Text.ElideRight
        MouseArea {
            anchors.fill: parent
            enabled: root.showOpen
            cursorShape: Qt.PointingHandCursor
            onClicked: if (root.onOpen) root.onOpen()
        }
    }
}
