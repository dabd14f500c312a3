import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The edit box of the typed editors: the bare text between an optional text before and
// after it, the error under it, and a submit on Enter when it holds one line (a new line
// otherwise). It grows with its text up to maxLines and scrolls beyond.
Column {
    id: root

    property alias text: area.text
    property string keyboard: "text"
    property string prefixText: ""
    property string suffixText: ""
    property string errorText: ""
    property int maxLines: 1

    signal textEdited()
    signal submitted()
    signal focusLost()

    function takeFocus() {
        area.forceActiveFocus()
        area.cursorPosition = area.length
    }

    spacing: Theme.spaceXS

    Rectangle {
        width: root.width
        height: Math.min(area.implicitHeight, area.lineHeight * root.maxLines + area.topPadding + area.bottomPadding)
        radius: Theme.radiusM
        color: Theme.colors.surfaceContainerLow
        border.width: 1
        border.color: root.errorText.length > 0 ? Theme.colors.error
                      : area.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant

        Row {
            anchors.fill: parent
            anchors.leftMargin: Theme.spaceS
            anchors.rightMargin: Theme.spaceS
            spacing: Theme.spaceXS
            AppText {
                visible: root.prefixText.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.prefixText
                color: Theme.colors.onSurfaceVariant
            }
            ScrollView {
                id: scroller
                width: parent.width - (root.prefixText.length > 0 ? Theme.spaceXL : 0)
                                    - (root.suffixText.length > 0 ? Theme.spaceXL : 0)
                height: parent.height
                TextArea {
                    id: area
                    TabLeavesField { field: area }
                    objectName: "editableTextArea"
                    readonly property real lineHeight: fontMetrics.height
                    wrapMode: root.maxLines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
                    inputMethodHints: root.keyboard === "email" ? Qt.ImhEmailCharactersOnly
                                      : root.keyboard === "url" ? Qt.ImhUrlCharactersOnly : Qt.ImhMultiLine
                    background: null
                    color: Theme.colors.onSurface
                    font: Theme.typography.bodyMedium.font
                    FontMetrics { id: fontMetrics; font: area.font }
                    onTextChanged: if (activeFocus) root.textEdited()
                    onActiveFocusChanged: if (!activeFocus) root.focusLost()
                    Keys.onReturnPressed: event => {
                        if (root.maxLines <= 1) {
                            event.accepted = true
                            root.submitted()
                        } else {
                            event.accepted = false
                        }
                    }
                    Keys.onEnterPressed: event => {
                        if (root.maxLines <= 1) {
                            event.accepted = true
                            root.submitted()
                        } else {
                            event.accepted = false
                        }
                    }
                }
            }
            AppText {
                visible: root.suffixText.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.suffixText
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
    AppText {
        objectName: "editableTextError"
        visible: root.errorText.length > 0
        width: root.width
        text: root.errorText
        color: Theme.colors.error
        textStyle: Theme.typography.bodySmall
        wrapMode: Text.Wrap
    }
}
