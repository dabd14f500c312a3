import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// Pulling the list down past its top reveals the chat search. The pull follows the list's
// overshoot during a drag that began at the top; the list stops at its bounds and is moved
// down by the pull instead, above a strip with the search label.
Item {
    id: root

    required property Flickable list
    signal reveal()

    readonly property alias pull: pullState.pull

    clip: true

    PullToReveal {
        id: pullState
        onSnapBack: snapBackAnimation.restart()
        onStopSnapBack: snapBackAnimation.stop()
        onRevealRequested: if (root.visible) root.reveal()
    }

    NumberAnimation {
        id: snapBackAnimation
        target: pullState
        property: "pull"
        to: 0
        duration: 180
        easing.type: Easing.OutCubic
    }

    Connections {
        target: root.list
        enabled: root.enabled
        function onDraggingChanged() {
            if (root.list.dragging)
                pullState.dragStarted(root.list.contentY <= root.list.originY + 0.5)
            else
                pullState.dragEnded()
        }
        function onVerticalOvershootChanged() {
            if (root.list.dragging)
                pullState.dragMoved(-root.list.verticalOvershoot)
        }
        function onContentYChanged() {
            if (root.list.contentY > root.list.originY + 0.5)
                pullState.leftTop()
        }
    }

    Item {
        objectName: "pullIndicator"
        width: parent.width
        height: pullState.pull
        clip: true
        opacity: Math.max(0, Math.min(1, pullState.pull / pullState.threshold))
        Row {
            anchors.centerIn: parent
            spacing: 4
            readonly property bool armed: pullState.pull >= pullState.threshold
            AppIcon {
                name: "search"
                size: 14
                color: parent.armed ? Theme.colors.primary : Theme.colors.onSurfaceVariant
            }
            AppText {
                text: ChatTexts.t("search.title")
                textStyle: Theme.typography.labelSmall
                weight: parent.armed ? 600 : 400
                color: parent.armed ? Theme.colors.primary : Theme.colors.onSurfaceVariant
            }
        }
    }
}
