import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The time of a message inside its bubble, after the edited mark; over media a dark pill
// keeps it legible.
Item {
    id: root

    required property date time
    property bool edited: false
    property bool overlay: false
    property var textStyle: Theme.typography.labelSmall
    property color color: Theme.colors.onSurfaceVariant

    readonly property string label: (edited ? ChatTexts.t("chat.edited") + " · " : "")
                                    + MessageDecor.timeOfDay(time)
    implicitWidth: text.implicitWidth + (overlay ? 12 : 0)
    implicitHeight: text.implicitHeight + (overlay ? 4 : 0)

    Rectangle {
        anchors.fill: parent
        visible: root.overlay
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.26)
    }
    AppText {
        id: text
        objectName: "messageStatusMeta"
        anchors.centerIn: parent
        text: root.label
        textStyle: root.textStyle
        color: root.overlay ? Qt.rgba(1, 1, 1, 0.92) : root.color
    }
}
