import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The members offered for the mention being typed: a rounded, scrollable panel at most
// 180 high, one row per member and a progress row while more follow. Takes no space while
// it has no rows. Up, Down and Enter reach it through the controller.
Item {
    id: root

    property ChatComposerController controller: null
    property string query
    property real maxHeight: 180
    readonly property alias autocomplete: autocomplete
    readonly property real panelHeight: Math.min(maxHeight, list.contentHeight + 8)

    objectName: "mentionList"
    implicitHeight: autocomplete.count > 0 ? panelHeight + 4 : 0
    visible: autocomplete.count > 0

    ChatMentionAutocomplete {
        id: autocomplete
        controller: root.controller
        query: root.query
        onHighlightChanged: list.positionViewAtIndex(highlight, ListView.Contain)
    }

    Rectangle {
        width: parent.width
        height: root.panelHeight
        radius: 12
        color: ChatStyleTokens.composerPopupSurface
        clip: true

        AppListView {
            id: list
            objectName: "mentionRows"
            anchors.fill: parent
            topMargin: 4
            bottomMargin: 4
            boundsBehavior: Flickable.StopAtBounds
            model: autocomplete
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            onContentYChanged: autocomplete.scrolled(contentY - originY + topMargin, Math.max(0, contentHeight - height + topMargin + bottomMargin))
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string userId
                required property string name
                required property string initialsName
                required property string avatarKey
                required property string avatarUrl
                required property var avatarHeaders
                required property bool highlightedRow
                objectName: "mentionRow"
                width: ListView.view.width
                height: 40
                leftPadding: 10
                rightPadding: 10
                topPadding: 0
                bottomPadding: 0
                background: Rectangle {
                    color: row.highlightedRow ? Theme.colors.surfaceContainerHigh
                         : row.hovered ? Theme.colors.surfaceContainerLow : "transparent"
                }
                onClicked: autocomplete.pick(index)
                contentItem: Row {
                    spacing: 10
                    AppAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.initialsName
                        size: 28
                        imageUrl: row.avatarUrl
                        imageHeaders: row.avatarHeaders
                        backgroundColor: Formats.nameColor(row.avatarKey)
                        foregroundColor: Formats.nameForeground(row.avatarKey)
                    }
                    AppText {
                        objectName: "mentionName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.availableWidth - 38
                        text: row.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: Theme.typography.bodyMedium
                        color: Theme.colors.onSurface
                    }
                }
            }
            footer: Item {
                width: ListView.view ? ListView.view.width : 0
                height: autocomplete.hasMore ? 32 : 0
                Spinner {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: autocomplete.hasMore
                }
            }
        }
    }
}
