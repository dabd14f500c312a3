import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The single-field text input: an optional label above a filled or outlined field whose
// fill, border and padding follow its variant, density and state. Pasted text goes through
// `filter` (a TextFilter) so unwanted characters are dropped rather than the paste refused.
Column {
    id: root

    property alias text: field.text
    property FocusNode focusNode: null
    property FormRegistry form: null
    property string label
    property bool isRequired: false
    property string hintText
    property string errorText
    property Component prefixIcon: null
    property Component suffixIcon: null
    property bool enabled: true
    property bool autofocus: false
    property int fieldType: InputStyle.Text
    property int type: InputStyle.Fill
    property int density: InputStyle.Compact
    property int maxLines: 1
    property int maxLength: -1
    property int textAlign: TextInput.AlignLeft
    property var inputFilter: null
    property var textStyle: Theme.typography.bodyMedium
    property var fillColor: undefined
    property var borderColor: undefined
    property bool highlightOnFocus: true
    property bool highlightOnHover: true
    // A function from the text to an error text ("" when valid), used by `validate`.
    property var validator: null

    property bool obscureText: fieldType === InputStyle.Password
    readonly property bool isHovered: hover.hovered
    readonly property bool isFocused: field.activeFocus
    readonly property bool hasError: errorText.length > 0
    readonly property bool singleLine: maxLines === 1
    readonly property string labelText: label + (isRequired ? " *" : "")
    // The style reads the theme's colours in C++, out of the bindings' sight: the theme's
    // fade position, read in each binding, makes both follow a change of theme.
    readonly property var currentBorder: Theme.transition >= 0
        ? InputStyle.border(type, hasError, isFocused, isHovered && enabled, highlightOnFocus, highlightOnHover,
                            borderColor === undefined ? null : borderColor)
        : null
    readonly property color currentFill: Theme.transition >= 0
        ? InputStyle.fill(type, enabled, fillColor === undefined ? null : fillColor)
        : "transparent"
    readonly property size contentPadding: InputStyle.padding(density, singleLine)
    property alias input: field

    signal changed(string text)
    signal submitted(string text)

    function validate() {
        if (typeof validator !== "function")
            return true
        errorText = validator(field.text) || ""
        return errorText.length === 0
    }
    function forceFieldFocus() { field.forceActiveFocus() }

    spacing: 0
    width: parent ? parent.width : implicitWidth

    Component.onCompleted: {
        if (form)
            form.addField(root)
        if (autofocus)
            field.forceActiveFocus()
    }
    // The registry holds fields weakly: a page torn down whole may destroy the registry
    // before its fields, so a field does not reach back into it on destruction.

    Connections {
        target: root.focusNode
        function onFocusRequested() { field.forceActiveFocus() }
        function onUnfocusRequested() { field.focus = false }
    }

    AppText {
        visible: root.label.length > 0
        // The field carries the label as its name.
        Accessible.ignored: true
        text: root.labelText
        textStyle: Theme.typography.labelMedium
        color: root.hasError ? Theme.colors.error : Theme.colors.onSurface
        leftPadding: 4
        bottomPadding: 4
    }

    Rectangle {
        id: frame

        width: root.width
        height: Math.max(field.implicitHeight, 20) + 0
        radius: 8
        color: root.currentFill
        border.width: root.currentBorder.visible ? root.currentBorder.width : 0
        border.color: root.currentBorder.color

        HoverHandler { id: hover }

        Loader {
            id: prefix
            anchors.left: parent.left
            anchors.leftMargin: root.prefixIcon ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.prefixIcon
        }

        TextField {
            id: field

            anchors.left: prefix.right
            anchors.right: suffix.left
            anchors.verticalCenter: parent.verticalCenter
            enabled: root.enabled
            placeholderText: root.hintText
            placeholderTextColor: Theme.colors.onSurfaceVariant
            color: Theme.colors.onSurface
            font: root.textStyle.font
            horizontalAlignment: root.textAlign
            echoMode: root.fieldType === InputStyle.Password && root.obscureText ? TextInput.Password : TextInput.Normal
            inputMethodHints: root.fieldType === InputStyle.Email ? Qt.ImhEmailCharactersOnly
                              : root.fieldType === InputStyle.Number ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
            maximumLength: root.maxLength > 0 ? root.maxLength : 32767
            validator: root.inputFilter
            leftPadding: root.contentPadding.width
            rightPadding: root.contentPadding.width
            topPadding: root.contentPadding.height
            bottomPadding: root.contentPadding.height
            background: null
            selectByMouse: true
            Accessible.name: root.label.length > 0 ? root.label : root.hintText
            Accessible.focusable: root.enabled
            Accessible.editable: root.enabled && !readOnly
            activeFocusOnTab: root.enabled
            Accessible.description: root.hasError ? root.errorText : root.label.length > 0 ? root.hintText : ""
            onTextEdited: root.changed(text)
            onAccepted: root.submitted(text)
            onActiveFocusChanged: if (root.focusNode) root.focusNode.hasFocus = activeFocus
        }

        Loader {
            id: suffix
            anchors.right: parent.right
            anchors.rightMargin: item ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.fieldType === InputStyle.Password ? toggle : root.suffixIcon
        }
    }

    Component {
        id: toggle
        AppIconButton {
            objectName: "visibilityToggle"
            icon: root.obscureText ? "visibility_off" : "visibility"
            label: root.obscureText ? qsTr("Show password") : qsTr("Hide password")
            buttonSize: 28
            size: 20
            pressHandler: function () { root.obscureText = !root.obscureText }
        }
    }

    AppText {
        visible: root.hasError
        text: root.errorText
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.error
        leftPadding: 4
        topPadding: 4
        width: root.width
        wrapMode: Text.Wrap
    }
}
