import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Features.Assistant
import Pellum.Ui

// The box in which the user writes to the assistant: the context row, the strip of attached
// messages (the latest first), then the attach menu, the text and the send/stop button;
// the starter suggestions stand under it while the conversation is fresh. The draft is the
// host's (the controller keeps it), so it outlives this view, a closed panel and a new chat.
ColumnLayout {
    id: root

    property var host: null
    //! Where the context chat picker opens (the overlay it is drawn in).
    property Item overlay: null

    objectName: "varnelInputField"
    spacing: Theme.spaceS

    readonly property string sendButton: host ? host.sendButton : "sendDisabled"

    function focusText() { field.forceActiveFocus() }

    // Focus after the first frame, below xl screens only.
    Component.onCompleted: Qt.callLater(function () {
        if (root.visible && !Responsive.isXlUp)
            root.focusText()
    })

    // The draft as the host holds it: written back on every edit, read again when the host
    // changes it (a key, a suggestion, a send).
    property bool reading: false
    function readDraft() {
        if (!root.host)
            return
        const start = root.host.draftSelectionStart
        const end = root.host.draftSelectionEnd
        root.reading = true
        if (field.text !== root.host.draftText)
            field.text = root.host.draftText
        if (start >= 0 && end >= 0 && start <= field.length && end <= field.length)
            field.select(start, end)
        root.reading = false
        root.writeDraft()
    }
    function writeDraft() {
        if (root.host && !root.reading)
            root.host.setDraft(field.text, field.selectionStart, field.selectionEnd)
    }
    onHostChanged: readDraft()
    Connections {
        target: root.host
        function onDraftChanged() { root.readDraft() }
    }

    Rectangle {
        id: box
        objectName: "varnelInputBox"
        Layout.fillWidth: true
        implicitHeight: boxContent.implicitHeight + 2 * Theme.spaceS
        radius: 20
        color: Theme.colors.surfaceContainerHigh
        border.width: field.activeFocus ? 1 : 0
        border.color: Theme.colors.outlineVariant

        // A tap outside the controls focuses the text.
        MouseArea {
            anchors.fill: parent
            onClicked: root.focusText()
        }

        ColumnLayout {
            id: boxContent
            anchors.fill: parent
            anchors.margins: Theme.spaceS
            spacing: Theme.spaceXS

            VarnelContextChats {
                Layout.fillWidth: true
                visible: pages.length > 0 || chats.length > 0
                pages: root.host ? root.host.contextPages : []
                chats: root.host ? root.host.contextChats : []
                texts: root.host
                removeHandler: function (roomId) { root.host.removeContextChat(roomId) }
            }

            // The messages attached to the next message, the latest first.
            AppListView {
                id: strip
                objectName: "assistantAttachments"
                Layout.fillWidth: true
                Layout.preferredHeight: 58
                visible: count > 0
                orientation: ListView.Horizontal
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.host ? root.host.attachedCards : []
                delegate: VarnelAttachedEvents {
                    required property var modelData
                    card: modelData
                    removable: true
                    texts: root.host
                    removeHandler: function (eventId) { root.host.removeAttachedEvent(eventId) }
                }
                // A vertical wheel moves the strip sideways at once.
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: function (event) {
                        const dy = event.angleDelta.y !== 0 ? -event.angleDelta.y / 8 : -event.pixelDelta.y
                        if (dy === 0)
                            return
                        strip.contentX = Math.max(0, Math.min(strip.contentX + dy,
                                                              Math.max(0, strip.contentWidth - strip.width)))
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spaceXS

                AppPopupMenu {
                    id: attachMenu
                    objectName: "varnelAttachMenu"
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: 32
                    implicitHeight: 32
                    minWidth: 200
                    tooltip: root.host ? root.host.t("varnel.input.attach") : ""
                    entries: [
                        AppPopupMenuItem {
                            objectName: "varnelAttachAddChats"
                            text: root.host ? root.host.t("varnel.input.add_chats") : ""
                            leadingIcon: "forum"
                            pressHandler: function () { attachMenu.close(); root.openContextPicker() }
                        }
                    ]
                    AppIcon {
                        width: 32
                        height: 32
                        name: "attach_file"
                        size: 20
                        color: Theme.colors.onSurfaceVariant
                    }
                }

                // One to five lines, scrolling beyond.
                ScrollView {
                    id: scroller
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(field.implicitHeight, 5 * field.lineHeight + field.topPadding + field.bottomPadding)
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    TextArea {
                        id: field
                        TabLeavesField { field: field }
                        objectName: "assistantInput"
                        readonly property real lineHeight: Math.max(1, fontMetrics.lineSpacing)
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        placeholderText: root.host ? root.host.inputHint : ""
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        color: Theme.colors.onSurface
                        font: Theme.typography.bodyMedium.font
                        selectByMouse: true
                        background: null
                        FontMetrics { id: fontMetrics; font: field.font }
                        onTextChanged: root.writeDraft()
                        onSelectionStartChanged: root.writeDraft()
                        onSelectionEndChanged: root.writeDraft()
                        onCursorPositionChanged: root.writeDraft()
                        Keys.onPressed: function (event) {
                            if (root.host && root.host.handleKey(event.key, event.modifiers, event.isAutoRepeat,
                                                                  field.inputMethodComposing))
                                event.accepted = true
                        }
                    }
                }

                AppIconButton {
                    id: sendButton
                    objectName: root.sendButton === "stop" || root.sendButton === "stopping" ? "assistantStop" : "assistantSend"
                    Layout.alignment: Qt.AlignBottom
                    buttonSize: 32
                    isCircle: true
                    filled: true
                    icon: objectName === "assistantStop" ? "stop" : "arrow_upward"
                    tooltip: root.host ? root.host.t(objectName === "assistantStop" ? "varnel.input.stop" : "varnel.input.send") : ""
                    label: tooltip
                    disabled: root.sendButton === "stopping" || root.sendButton === "sendDisabled"
                    backgroundColor: disabled ? Theme.colors.surfaceContainerHighest : Theme.colors.primary
                    color: disabled ? Theme.colors.onSurfaceVariant : Theme.colors.onPrimary
                    pressHandler: function () {
                        root.host.pressSendButton()
                        root.focusText()
                    }
                }
            }
        }
    }

    // Starter prompts of a fresh conversation.
    VarnelSuggestionChips {
        Layout.fillWidth: true
        visible: !!root.host && !!root.host.suggestions && root.host.showSuggestions
        source: root.host ? root.host.suggestions : null
        pickHandler: function (prompt) {
            root.host.fillDraft(prompt)
            root.focusText()
        }
    }

    // The context chat picker, opened from the attach menu over the overlay.
    signal contextPickerRequested(Item anchor)
    function openContextPicker() { root.contextPickerRequested(attachMenu) }
}
