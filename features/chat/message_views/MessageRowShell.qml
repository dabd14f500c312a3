import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The row that carries one message view: the bubble at the start or end, the leading slot
// (checkbox in selection mode, else the sender's avatar in group chats), the hover strip
// after a short rest, the right-click menu, the selection highlight and taps that toggle the
// selection in selection mode, and the drag to reply.
Item {
    id: root

    required property var message
    // The nearest list is moving: hovering then shows nothing.
    property bool scrolling: false
    // The chat window (ChatWindowState) the row is shown in; none elsewhere.
    property var chatWindow: null
    default property alias child: bubbleHolder.data
    readonly property Item view: bubbleHolder.children.length > 0 ? bubbleHolder.children[0] : null
    readonly property bool hovered: hover.hovered
    readonly property bool stripShown: hover.hovered && message.hasHoverActions

    signal toggleSelection()
    signal checkboxToggled(var value)
    signal reply()
    signal menuRequested(point globalPosition)

    implicitHeight: Math.max(bubbleRow.implicitHeight, leading.height + leading.anchors.bottomMargin)

    MessageRowHover { id: hover }
    HoverHandler {
        id: pointer
        onHoveredChanged: hovered ? hover.pointerOver(root.scrolling) : hover.pointerExit()
        onPointChanged: if (hovered) hover.pointerOver(root.scrolling)
    }

    Rectangle {
        objectName: "rowSelectionHighlight"
        anchors.fill: parent
        visible: root.message.isSelected
        color: ChatStyleTokens.withAlpha(Theme.colors.surfaceContainer, 0.6)
    }

    SwipeToReply {
        id: swipe
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(bubbleRow.implicitHeight, leading.height)
        enabled: root.message.canReply && !root.message.selectionMode && root.message.canSwipeToReply
        onReply: root.reply()

        Item {
            id: leading
            objectName: root.message.selectionMode ? "checkbox" : "avatar"
            width: root.message.selectionMode ? 40 : (root.message.showAvatar || root.message.reserveAvatarSlot) ? 40 : 0
            height: root.message.selectionMode ? 32 : root.message.showAvatar ? 32 : 0
            anchors.bottom: root.message.showAvatar && !root.message.selectionMode ? parent.bottom : undefined
            anchors.bottomMargin: root.message.showAvatar && root.message.reactionsPresent ? 18 : 0
            anchors.verticalCenter: root.message.selectionMode ? parent.verticalCenter : undefined
            AppCheckbox {
                objectName: "checkbox_" + root.message.key
                visible: root.message.selectionMode
                anchors.centerIn: parent
                value: root.message.isSelected
                onChangeRequested: next => root.checkboxToggled(next)
            }
            AppAvatar {
                objectName: "messageAvatar"
                visible: !root.message.selectionMode && root.message.showAvatar
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                size: 32
                name: {
                    const n = root.message.avatarName.length > 0 ? root.message.avatarName : root.message.senderId
                    return n.length > 0 ? n.charAt(0).toUpperCase() + n.slice(1) : n
                }
                backgroundColor: Formats.nameColor(name)
                foregroundColor: Formats.nameForeground(name)
            }
        }

        RowLayout {
            id: bubbleRow
            x: leading.width
            width: parent.width - leading.width
            layoutDirection: root.message.isOwn ? Qt.RightToLeft : Qt.LeftToRight
            spacing: 4
            Item {
                id: bubbleHolder
                implicitWidth: root.view ? root.view.implicitWidth : 0
                implicitHeight: root.view ? root.view.implicitHeight : 0
                Layout.alignment: root.message.showAvatar ? Qt.AlignBottom : Qt.AlignTop
                Layout.maximumWidth: bubbleRow.width - 44
            }
            // The hover strip keeps its place while hidden, so the bubble never moves.
            MessageHoverActions {
                visible: root.message.hasHoverActions
                message: root.message
                shown: root.stripShown
                chatWindow: root.chatWindow
                Layout.alignment: Qt.AlignVCenter
                onReply: root.reply()
                onMoreActions: position => root.menuRequested(position)
            }
            Item { Layout.fillWidth: true }
        }
    }

    // In selection mode the whole row toggles and the message view underneath gets nothing.
    MouseArea {
        objectName: "selectionAbsorber"
        anchors.fill: parent
        enabled: root.message.selectionMode
        visible: enabled
        onClicked: root.toggleSelection()
        onPressAndHold: root.toggleSelection()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: !root.message.selectionMode
        onTapped: eventPoint => root.menuRequested(root.mapToGlobal(eventPoint.position.x, eventPoint.position.y))
    }
}
