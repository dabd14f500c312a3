import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The pill above the assistant's input while the waiting question's card is scrolled out
// of the transcript: it points down or up to the card, and a tap brings the card to the
// middle of the transcript (or scrolls to the end, where the card is built).
Item {
    id: root

    //! The question state of the waiting card.
    property var question: null
    //! The transcript the card scrolls in.
    property Flickable view: null
    //! A turn runs: the pill hides.
    property bool running: false
    //! What measures where the card lies; the card registers with it.
    readonly property alias tracker: pointerState
    readonly property var card: question ? question.card : ({})
    readonly property string direction: pointerState.direction

    objectName: "varnelQuestionPointer"
    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    AssistantQuestionPointer {
        id: pointerState
        pointer: root
        view: root.view
        active: !!root.card.kind && !root.running
    }
    Connections {
        target: root.view
        function onContentYChanged() { pointerState.check() }
        function onHeightChanged() { pointerState.check() }
        function onContentHeightChanged() { pointerState.check() }
    }
    Connections {
        target: root.question
        function onChanged() { pointerState.check() }
    }

    //! The pointer scrolls the transcript to the card: whatever it held lets go.
    signal revealing()

    function reveal() {
        if (!root.view)
            return
        root.revealing()
        const centred = pointerState.revealPosition()
        scroll.to = centred >= 0 ? centred
                                 : Math.max(root.view.originY, root.view.originY + root.view.contentHeight - root.view.height)
        scroll.restart()
    }
    NumberAnimation {
        id: scroll
        target: root.view
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
    }

    Rectangle {
        id: pill
        objectName: "varnelQuestionPointerPill"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.direction.length > 0 && !!root.card.kind
        implicitWidth: pillContent.implicitWidth + 2 * Theme.spaceM
        implicitHeight: pillContent.implicitHeight + 2 * Theme.spaceXS
        radius: height / 2
        color: Theme.colors.primary
        // Elevation 2.
        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: AppDropShadow {
            transparentBorder: true
            radius: 4
            verticalOffset: 2
            color: Theme.withAlpha(Theme.colors.shadow, 60)
        }
        Accessible.role: Accessible.Button
        Accessible.name: root.card.pointer || ""
        Accessible.onPressAction: root.reveal()
        RowLayout {
            id: pillContent
            anchors.centerIn: parent
            spacing: Theme.spaceXS
            AppText {
                Layout.maximumWidth: 260
                Accessible.ignored: true
                textFormat: Text.PlainText
                text: root.card.pointer || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                weight: Font.Bold
                color: Theme.colors.onPrimary
            }
            AppIcon {
                name: root.direction === "up" ? "arrow_upward" : "arrow_downward"
                size: 16
                color: Theme.colors.onPrimary
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.reveal()
        }
    }
}
