import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// One result of the global search: the kind's icon (in the scope "all"), an avatar for
// chats, common groups and collections, the title with the unreviewed tag of a draft
// record, and the excerpt or detail under it. The whole row opens the result.
Item {
    id: root
    objectName: "globalSearchTile"

    property var result: ({})
    property bool showKindIcon: false
    property string kindIcon: ""
    //! What reads the texts (t(key)).
    property var texts: null
    signal tapped()

    implicitHeight: row.implicitHeight + 16
    Accessible.role: Accessible.Button
    Accessible.name: root.result.title || ""

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? Theme.colors.surfaceContainer : "transparent"
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.tapped() }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        AppIcon {
            objectName: "globalSearchKindIcon"
            visible: root.showKindIcon
            name: root.kindIcon
            size: 18
            color: Theme.colors.onSurfaceVariant
        }
        AppAvatar {
            visible: !!root.result.hasAvatar
            size: 36
            name: root.result.avatarName || ""
            backgroundColor: Formats.nameColor(root.result.avatarKey || "")
            foregroundColor: Formats.nameForeground(root.result.avatarKey || "")
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                AppText {
                    objectName: "globalSearchTitle"
                    Layout.fillWidth: true
                    text: root.result.title || ""
                    textStyle: Theme.typography.bodyMedium
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                UnreviewedTag {
                    visible: !!root.result.unreviewed
                    host: root.texts
                }
            }
            AppText {
                objectName: "globalSearchSubtitle"
                Layout.fillWidth: true
                visible: (root.result.subtitle || "").length > 0
                text: root.result.subtitle || ""
                textFormat: Text.StyledText
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
