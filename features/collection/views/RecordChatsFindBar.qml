import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// Under the chats in conversation mode: where the current linked message stands among
// them ("2 of 3", or "3 attached" before the first step) and the steps to the previous and
// next one, which wrap around.
RowLayout {
    id: root
    objectName: "recordChatsFindBar"

    required property RecordChatsNavigator navigator
    property var texts: null

    function t(key) { return root.texts ? root.texts.t(key) : key }

    implicitHeight: 32
    spacing: 6

    AppText {
        objectName: "recordChatsFindText"
        Layout.fillWidth: true
        elide: Text.ElideRight
        maximumLineCount: 1
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
        text: root.navigator.position < 0
              ? (root.texts ? root.texts.plural("collections.record_chats.attached_count", root.navigator.count) : "")
              : (root.texts ? root.texts.positionText(root.navigator.position + 1, root.navigator.count) : "")
    }
    AppIconButton {
        objectName: "recordChatsPrevious"
        icon: "keyboard_arrow_up"
        tooltip: root.t("collections.record_chats.previous_attached")
        disabled: root.navigator.count === 0
        pressHandler: function () { root.navigator.previous() }
    }
    AppIconButton {
        objectName: "recordChatsNext"
        icon: "keyboard_arrow_down"
        tooltip: root.t("collections.record_chats.next_attached")
        disabled: root.navigator.count === 0
        pressHandler: function () { root.navigator.next() }
    }
}
