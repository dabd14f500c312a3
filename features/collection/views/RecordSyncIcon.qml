import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// The sync state beside a record number: nothing once synced, a spinner while syncing, a
// cloud-off mark whose popover explains and retries while offline.
Item {
    id: root

    property int status: 0 /* synced */
    property var onRetry: null
    property var host: null
    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }

    visible: status !== 0 /* synced */
    implicitWidth: visible ? 14 : 0
    implicitHeight: 14

    Spinner {
        anchors.centerIn: parent
        visible: root.status === 1 /* syncing */
        width: 12
        height: 12
    }
    AppIcon {
        id: cloud
        anchors.centerIn: parent
        visible: root.status === 2 /* offline */
        name: "cloud_off"
        size: 14
        color: Theme.colors.onSurfaceVariant
        MouseArea {
            anchors.fill: parent
            onClicked: popover.open()
        }
    }
    AppPopover {
        id: popover
        y: cloud.height
        width: 240
        Column {
            padding: 12
            spacing: 8
            width: 240
            AppText {
                width: 216
                text: root.t("collections.record_not_synced")
                textStyle: Theme.typography.bodySmall
                wrapMode: Text.Wrap
            }
            AppButton {
                type: AppButton.Text
                text: root.t("common.retry")
                pressHandler: function () {
                    popover.close()
                    if (root.onRetry)
                        root.onRetry()
                }
            }
        }
    }
}
