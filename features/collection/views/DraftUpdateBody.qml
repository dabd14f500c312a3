import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The rows of a pending change: a banner when the record changed since the change was
// drafted, then one row per field the change sets, narrow below 360.
Column {
    id: root
    objectName: "draftUpdateBody"

    required property var bannerState
    required property var viewState
    readonly property bool narrow: width < 360

    spacing: 12

    Rectangle {
        objectName: "staleBanner"
        visible: root.bannerState.stale
        width: root.width
        height: visible ? staleRow.implicitHeight + 16 : 0
        radius: 8
        color: Theme.colors.errorContainer
        RowLayout {
            id: staleRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            AppIcon { name: "warning"; size: 16; color: Theme.colors.onErrorContainer; Layout.alignment: Qt.AlignTop }
            AppText {
                Layout.fillWidth: true
                text: root.viewState.t("collections.review.update.stale")
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onErrorContainer
                wrapMode: Text.Wrap
            }
        }
    }
    Repeater {
        model: root.bannerState.fieldUids
        delegate: ChangeRow {
            required property string modelData
            width: root.width
            row: { root.bannerState.revision; return root.bannerState.row(modelData) }
            bannerState: root.bannerState
            viewState: root.viewState
            narrow: root.narrow
            onlyRow: root.bannerState.fieldUids.length === 1
        }
    }
}
