import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The collection an applied change changed, as a one-line card at most 400 wide: its icon
// and name, "Updated" under it, and a muted "View" at its end. A tap opens its drafts
// beside the transcript, the unreviewed ones.
Rectangle {
    id: root

    property string collectionId
    property string name
    //! The text table (`t`).
    property var texts: null

    function t(key) { return root.texts ? root.texts.t(key) : key }
    function open() {
        root.VarnelDraftsOpener.openReview(root.collectionId, true)
    }

    objectName: "collectionCreatedCard"
    implicitWidth: 400
    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: Theme.colors.surfaceContainer
    border.width: 1
    border.color: Theme.colors.outlineVariant
    Accessible.role: Accessible.Button
    Accessible.name: root.name
    Accessible.onPressAction: root.open()

    RowLayout {
        id: row
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 10
        AppIcon {
            name: "folder"
            size: 20
            color: Theme.colors.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                objectName: "collectionCreatedName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: root.name
                textStyle: Theme.typography.bodyMedium
                weight: Font.DemiBold
            }
            RowLayout {
                spacing: 4
                AppIcon {
                    name: "edit"
                    size: 12
                    color: Theme.colors.primary
                }
                AppText {
                    textFormat: Text.PlainText
                    text: root.t("varnel.collection.edit.applied")
                    textStyle: Theme.typography.labelSmall
                    color: Theme.colors.primary
                }
            }
        }
        AppText {
            textFormat: Text.PlainText
            text: root.t("varnel.review.view")
            textStyle: Theme.typography.labelMedium
            color: Theme.colors.onSurfaceVariant
        }
        AppIcon {
            name: "arrow_forward"
            size: 14
            color: Theme.colors.onSurfaceVariant
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }
}
