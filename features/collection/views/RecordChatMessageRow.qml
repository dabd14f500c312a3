import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// One message of a record's chats: its bubble in the chat's own look (the chat's message
// views), dimmed when it is context around the linked messages, marked with a dotted
// outline and a tick when it is linked in conversation mode, and a gutter on the bubble's
// inner side with the more-actions button on hover (a spinner while an attach runs).
Item {
    id: root
    objectName: "recordChatMessageRow"

    required property var message
    property bool highlighted: false
    property bool receded: false
    property bool busy: false
    property bool selected: false
    property bool sectionFirst: false
    property bool sectionLast: false
    property int spaceAbove: 0
    property string viewKey
    property var navigator: null
    property var texts: null
    property real screenWidth: 1000

    signal menuRequested(point globalPosition)

    readonly property bool own: message.isOwn
    readonly property real topPad: (sectionFirst ? 12 : 0) + spaceAbove
    readonly property real bottomPad: sectionLast ? 12 : 0
    readonly property Item bubble: builder.bubble
    function t(key) { return root.texts ? root.texts.t(key) : key }

    implicitHeight: topPad + builder.implicitHeight + bottomPad

    Component.onCompleted: if (viewKey.length > 0 && navigator) navigator.registerRow(viewKey, root)
    Component.onDestruction: if (viewKey.length > 0 && navigator) navigator.unregisterRow(viewKey, root)
    onViewKeyChanged: if (viewKey.length > 0 && navigator) navigator.registerRow(viewKey, root)

    Rectangle {
        anchors.fill: parent
        color: ChatStyleTokens.windowBg
    }
    Rectangle {
        objectName: "recordChatRowSelection"
        anchors.fill: parent
        visible: root.selected
        color: ChatStyleTokens.withAlpha(Theme.colors.primary, 0.12)
    }

    HoverHandler { id: hover }

    Item {
        id: content
        x: 10
        y: root.topPad
        width: root.width - 20
        height: builder.implicitHeight

        MessageBuilder {
            id: builder
            objectName: "recordChatBubble"
            x: root.own ? 40 : 0
            width: content.width - 40
            message: root.message
            screenWidth: root.screenWidth
            opacity: root.receded ? 0.7 : 1
            layer.enabled: root.receded
            layer.effect: ShaderEffect {
                property real saturation: 0.45
                fragmentShader: "qrc:/qt/qml/Pellum/Features/Collection/views/shaders/recede.frag.qsb"
            }
            onMenuRequested: (message, position) => root.menuRequested(position)
        }

        // Where the bubble lies in the row; follows its geometry.
        readonly property rect bubbleRect: {
            const b = builder.bubble
            if (!b || b.width <= 0)
                return Qt.rect(0, 0, 0, 0)
            const p = b.mapToItem(content, 0, 0)
            return Qt.rect(p.x + 0 * b.x + 0 * builder.width, p.y + 0 * b.y + 0 * builder.implicitHeight, b.width, b.height)
        }

        Item {
            id: gutter
            objectName: "recordChatGutter"
            width: 40
            height: 26
            x: root.own ? Math.max(0, content.bubbleRect.x - 40) : Math.min(content.width - 40, content.bubbleRect.x + content.bubbleRect.width)
            y: Math.max(0, content.bubbleRect.y + content.bubbleRect.height - height)
            Spinner {
                anchors.centerIn: parent
                width: 14
                height: 14
                visible: root.busy
            }
            AppIconButton {
                id: moreButton
                objectName: "recordChatMoreActions"
                anchors.centerIn: parent
                visible: !root.busy && hover.hovered
                buttonSize: 26
                icon: "more_horiz"
                tooltip: root.t("chat.more_actions")
                color: Theme.colors.onSurfaceVariant
                pressHandler: function () {
                    root.menuRequested(moreButton.mapToGlobal(moreButton.width / 2, moreButton.height))
                }
            }
        }

        RecordChatsDottedOutline {
            objectName: "recordChatMark"
            visible: root.highlighted && content.bubbleRect.width > 0
            x: content.bubbleRect.x - 3
            y: content.bubbleRect.y - 3
            width: content.bubbleRect.width + 6
            height: content.bubbleRect.height + 6
            color: ChatStyleTokens.withAlpha(Theme.colors.primary, 0.6)
            radii: ChatStyleTokens.bubbleRadius(root.message.isLastInGroup, root.own)
        }
        Rectangle {
            objectName: "recordChatBadge"
            visible: root.highlighted && content.bubbleRect.width > 0
            width: 20
            height: 20
            radius: 10
            color: Theme.colors.primary
            border.width: 1.5
            border.color: ChatStyleTokens.windowBg
            x: root.own ? content.bubbleRect.x - 12 : content.bubbleRect.x + content.bubbleRect.width - 8
            y: content.bubbleRect.y - 8
            AppIcon { anchors.centerIn: parent; name: "check"; size: 12; color: Theme.colors.onPrimary }
            HoverHandler { id: badgeHover }
            ToolTip.visible: badgeHover.hovered
            ToolTip.text: root.t("collections.record_chats.attached")
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => root.menuRequested(root.mapToGlobal(eventPoint.position.x, eventPoint.position.y))
    }
    TapHandler {
        acceptedDevices: PointerDevice.TouchScreen
        onLongPressed: root.menuRequested(root.mapToGlobal(point.position.x, point.position.y))
    }
}
