import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// One message item as a plain row (sender, text, time) until the message views arrive:
// the sender line only at a group start, the highlight blink when the window asks for it.
Item {
    id: root

    required property string eventId
    required property string senderName
    required property string body
    required property string time
    required property bool groupStart
    required property bool own
    required property bool selected
    required property int spaceAbove
    property string highlightedEventId
    signal toggled(string eventId)
    signal highlightDone()

    implicitHeight: spaceAbove + bubble.implicitHeight

    function blinkIfTarget() {
        if (highlightedEventId.length > 0 && highlightedEventId === eventId)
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
        anchors.fill: bubble
        radius: 12
        visible: root.highlight > 0.001 || root.selected
        color: root.selected ? Theme.colors.secondaryContainer : Theme.colors.primary
        opacity: root.selected ? 1 : root.highlight
    }

    ColumnLayout {
        id: bubble
        y: root.spaceAbove
        width: root.width
        spacing: 2
        AppText {
            objectName: "messageSender"
            visible: root.groupStart
            text: root.senderName
            textStyle: Theme.typography.labelMedium
            color: root.own ? Theme.colors.primary : Theme.colors.onSurfaceVariant
            Layout.leftMargin: 8
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            AppText {
                objectName: "messageBody"
                Layout.fillWidth: true
                text: root.body
                wrapMode: Text.Wrap
                textStyle: Theme.typography.bodyMedium
            }
            AppText {
                text: root.time
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
                Layout.alignment: Qt.AlignBottom
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressAndHold: root.toggled(root.eventId)
        onClicked: mouse => { if (mouse.button === Qt.RightButton || root.selected) root.toggled(root.eventId) }
    }
}
