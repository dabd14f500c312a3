import QtQuick
import Pellum.Ui

// A small pill that labels a record as unreviewed.
Rectangle {
    id: root
    objectName: "unreviewedTag"
    property var host: null
    implicitWidth: row.implicitWidth + 5 + 7
    implicitHeight: row.implicitHeight + 2 * 2
    radius: height / 2
    color: Theme.colors.warningContainer
    Row {
        id: row
        x: root.LayoutMirroring.enabled ? 7 : 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        DraftIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            color: Theme.colors.onWarningContainer
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.host ? root.host.t("collections.review.unreviewed_tag") : "collections.review.unreviewed_tag"
            textStyle: Theme.typography.labelSmall
            weight: Font.DemiBold
            color: Theme.colors.onWarningContainer
            maximumLineCount: 1
        }
    }
}
