import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The name step: the collection glyph, the name input with its error and caption, continue.
ColumnLayout {
    id: root

    required property var form
    required property var t

    spacing: Theme.spaceM
    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        width: 72
        height: 72
        radius: Theme.radiusL
        color: Theme.colors.primaryContainer
        AppIcon { anchors.centerIn: parent; name: "folder"; size: 36; color: Theme.colors.onPrimaryContainer }
        Rectangle {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 22
            height: 22
            radius: 11
            color: Theme.colors.surface
            AppIcon { anchors.centerIn: parent; name: "edit"; size: 14 }
        }
    }
    AppInputField {
        id: name
        objectName: "collectionNameInput"
        Layout.fillWidth: true
        label: root.t("collections.name")
        hintText: root.t("collections.name_hint")
        autofocus: true
    }
    AppText {
        objectName: "collectionNameError"
        visible: root.form.nameError.length > 0
        text: root.form.nameError
        color: Theme.colors.error
        textStyle: Theme.typography.bodySmall
    }
    AppText {
        Layout.fillWidth: true
        text: root.t("collections.name_helper_text")
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
    AppButton {
        objectName: "collectionNameContinue"
        Layout.fillWidth: true
        text: root.t("common.continue")
        pressHandler: function () { root.form.submitName(name.text) }
    }
}
