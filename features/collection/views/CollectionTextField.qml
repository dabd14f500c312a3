import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The text input of the collection forms: a hint, an optional leading icon and trailing
// icon button, between minLines and maxLines lines (or the whole height with expands).
Rectangle {
    id: root

    property alias text: area.text
    property string hintText: ""
    property string leadingIcon: ""
    property string trailingIcon: ""
    property var trailingAction: null
    // What assistive technology reads for the trailing icon.
    property string trailingLabel: ""
    property string keyboard: "text"
    property int minLines: 1
    property int maxLines: 1
    property bool expands: false
    property bool autofocus: false
    property var textStyle: Theme.typography.bodyMedium
    property int verticalAlignment: TextEdit.AlignVCenter

    signal changed(string text)
    //! The text area itself (its focus, cursor and document).
    readonly property alias input: area
    signal submitted()

    //! Gives the keyboard focus to the text.
    function focusField() { area.forceActiveFocus() }

    implicitHeight: expands ? 0 : Math.max(area.implicitHeight, Theme.spaceXXL)
    radius: Theme.radiusM
    color: Theme.colors.surfaceContainerLow
    border.width: 1
    border.color: area.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
    opacity: enabled ? 1 : 0.6

    Row {
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceS
        anchors.rightMargin: Theme.spaceXS
        spacing: Theme.spaceXS
        AppIcon {
            visible: root.leadingIcon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.leadingIcon
            color: Theme.colors.onSurfaceVariant
        }
        TextArea {
            id: area
            TabLeavesField { field: area }
            width: parent.width - (root.leadingIcon.length > 0 ? Theme.spaceXL : 0)
                   - (root.trailingIcon.length > 0 ? Theme.spaceXXL : 0)
            height: parent.height
            placeholderText: root.hintText
            wrapMode: root.maxLines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
            verticalAlignment: root.verticalAlignment
            background: null
            font: root.textStyle.font
            color: Theme.colors.onSurface
            enabled: root.enabled
            focus: root.autofocus
            onTextChanged: root.changed(text)
            Keys.onReturnPressed: event => {
                event.accepted = root.maxLines <= 1
                if (event.accepted)
                    root.submitted()
            }
        }
        AppIconButton {
            label: root.trailingLabel
            visible: root.trailingIcon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            icon: root.trailingIcon
            pressHandler: function () { if (typeof root.trailingAction === "function") root.trailingAction() }
        }
    }
}
