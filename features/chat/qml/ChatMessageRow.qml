import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// One message item of the timeline: the message view the builder chooses, below the space
// the layout asks for, with the highlight blink when the window asks for it.
Item {
    id: root

    required property var message
    required property int spaceAbove
    property string highlightedEventId
    property bool scrolling: false
    property real screenWidth: width
    property var chatWindow: null
    signal toggled(string eventId)
    signal replyRequested(var target)
    signal menuRequested(var message, point globalPosition)
    signal highlightDone()

    readonly property string eventId: message.eventId
    implicitHeight: spaceAbove + builder.implicitHeight

    // Read as a sighted user reads the bubble: who wrote it, what it says or holds, its
    // reactions, and when.
    readonly property string accessibleName: [
        message.isOwn ? ChatTexts.t("chat.you") : message.avatarName.length > 0 ? message.avatarName : message.senderName,
        (message.plainText.length > 0 ? message.plainText : message.mediaLabel).replace(/\n/g, " ").trim(),
        message.reactionSummary,
        (message.edited ? ChatTexts.t("chat.edited") + ", " : "") + MessageDecor.timeOfDay(message.time)
    ].filter((part) => part.length > 0).join(", ")
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.selectable: message.selectionMode
    Accessible.selected: message.isSelected
    Accessible.focusable: true

    // With the focus on the message (the list's arrows give it), the menu key or Shift+F10
    // opens its actions as a right click does, and Space picks it while messages are picked.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            root.menuRequested(root.message, root.mapToGlobal(builder.x + builder.width / 2, builder.y + builder.height / 2))
            event.accepted = true
        } else if (event.key === Qt.Key_Space && root.message.selectionMode) {
            root.toggled(root.eventId)
            event.accepted = true
        }
    }

    function blinkIfTarget() {
        if (highlightedEventId.length > 0 && message.eventIds.indexOf(highlightedEventId) >= 0)
            blink.restart()
    }
    onHighlightedEventIdChanged: blinkIfTarget()
    Component.onCompleted: blinkIfTarget()

    property real highlight: 0
    SequentialAnimation {
        id: blink
        loops: 4
        NumberAnimation { target: root; property: "highlight"; from: 0; to: 0.2; duration: 200; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "highlight"; from: 0.2; to: 0; duration: 200; easing.type: Easing.InOutQuad }
        onFinished: root.highlightDone()
    }

    Rectangle {
        anchors.fill: builder
        radius: 12
        visible: root.highlight > 0.001
        color: Theme.colors.primary
        opacity: root.highlight
    }

    FocusRing {
        anchors.fill: builder
        offset: -2
        cornerRadius: 12
    }

    MessageBuilder {
        id: builder
        objectName: "messageBuilder"
        y: root.spaceAbove
        width: root.width
        message: root.message
        scrolling: root.scrolling
        screenWidth: root.screenWidth
        chatWindow: root.chatWindow
        onToggleSelection: eventId => root.toggled(eventId)
        onReply: message => root.replyRequested({ eventId: message.eventId,
                                                  sender: message.avatarName.length > 0 ? message.avatarName : message.senderId,
                                                  text: message.plainText })
        onMenuRequested: (message, position) => root.menuRequested(message, position)
        onOpenMedia: (ids, id, selectOnly) => {
            if (root.chatWindow)
                root.chatWindow.openMediaViewer(ids, id, selectOnly)
        }
    }
}
