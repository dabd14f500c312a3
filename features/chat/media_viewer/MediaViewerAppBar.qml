import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The viewer's top band: the shown message's time in the middle, and at the end its
// action buttons (outside the selection grid) and the close button. `actions` is the
// viewer's MediaViewerActions; the buttons report through the signals, the react and
// more buttons with themselves as the anchor.
Rectangle {
    id: root
    objectName: "mediaViewerAppBar"

    required property var actions
    signal closeRequested()
    signal reactRequested(Item button)
    signal moreRequested(Item button)

    implicitHeight: 6 + 40 + 4
    color: Theme.colors.surface

    AppText {
        objectName: "mediaViewerTime"
        anchors { left: parent.left; right: parent.right; leftMargin: 140; rightMargin: 140; verticalCenter: row.verticalCenter }
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        text: root.actions.timeText
        textStyle: Theme.typography.labelMedium
        color: Theme.colors.onSurface
    }

    Row {
        id: row
        anchors { right: parent.right; rightMargin: 12; top: parent.top; topMargin: 6 }
        height: 40
        spacing: 0
        Repeater {
            model: root.actions.selectionShown ? [] : root.actions.buttons
            delegate: Row {
                id: slot
                required property string modelData
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                Item { width: 6; height: 1 }
                AppIconButton {
                    id: button
                    objectName: "mediaViewerAction_" + slot.modelData
                    icon: slot.modelData === "askAi" ? "auto_awesome" : slot.modelData === "react" ? "add_reaction"
                          : slot.modelData === "reply" ? "reply" : "more_horiz"
                    tooltip: ChatTexts.t(slot.modelData === "askAi" ? "chat.ask_ai" : slot.modelData === "react" ? "chat.react"
                                         : slot.modelData === "reply" ? "chat.media_viewer.reply" : "chat.more_actions")
                    filled: true
                    backgroundColor: Theme.colors.surfaceContainer
                    color: Theme.colors.onSurface
                    pressHandler: function () {
                        if (slot.modelData === "askAi")
                            root.actions.askAssistant()
                        else if (slot.modelData === "react")
                            root.reactRequested(button)
                        else if (slot.modelData === "reply")
                            root.actions.reply()
                        else
                            root.moreRequested(button)
                    }
                }
            }
        }
        Item { width: 8; height: 1 }
        AppIconButton {
            objectName: "mediaViewerClose"
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            tooltip: ChatTexts.t("common.close")
            color: Theme.colors.onSurface
            pressHandler: function () { root.closeRequested() }
        }
    }
}
