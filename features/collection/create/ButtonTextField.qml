import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// A one-line text field 36 high with an optional leading icon button, and its error below.
ColumnLayout {
    id: root

    property string leadingIcon: ""
    property var leadingAction: null
    // What assistive technology reads for the leading icon.
    property string leadingLabel: ""
    property string trailingIcon: ""
    property string hint: ""
    property alias text: field.text
    property string errorText: ""
    signal edited(string text)
    //! The text field itself (its focus and cursor).
    readonly property alias input: field

    spacing: 4
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        spacing: 4
        AppIconButton {
            label: root.leadingLabel
            visible: root.leadingIcon.length > 0
            icon: root.leadingIcon
            buttonSize: 36
            borderWidth: 0.5
            borderColor: Theme.colors.outlineVariant
            pressHandler: function () { if (root.leadingAction) root.leadingAction() }
        }
        TextField {
            id: field
            Layout.fillWidth: true
            Layout.fillHeight: true
            placeholderText: root.hint
            leftPadding: 10
            rightPadding: root.trailingIcon.length > 0 ? 30 : 10
            topPadding: 6
            bottomPadding: 6
            font: Theme.typography.bodyMedium.font
            color: Theme.colors.onSurface
            background: Rectangle {
                radius: 8
                color: Theme.colors.surfaceContainer
                border.width: 0.25
                border.color: Theme.colors.outline
            }
            onTextEdited: root.edited(text)
            AppIcon {
                visible: root.trailingIcon.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                name: root.trailingIcon
                size: 16
            }
        }
    }
    AppText {
        objectName: "buttonTextFieldError"
        visible: root.errorText.length > 0
        text: root.errorText
        color: Theme.colors.error
        font.pixelSize: 12
    }
}
