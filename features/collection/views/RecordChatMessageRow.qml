import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// One message of a record's chats: its bubble in the chat's own look (the chat's message
// views), dimmed when it is context around the linked messages, marked with a dotted
// outline and a tick when it is linked in conversation mode, and a gutter on the bubble's
// inner side with the more-actions button on hover (a spinner while an attach runs).
Item {
    id: root
    objectName: "recordChatMessageRow"

    required property var message
    property bool highlighted: false
    property bool receded: false
    property bool busy: false
    property bool selected: false
    property bool sectionFirst: false
    property bool sectionLast: false
    property int spaceAbove: 0
    property string viewKey
    property var navigator: null
    property var texts: null
    property real screenWidth: 1000
    // The part of the message's text the list's selection covers: [start, end], end -1 for
    // up to the end of the text; empty when none.
    property var selectionRange: []
    // Told the selected part's text as laid out here: (start, end, text).
    property var reportSelectedPart: null

    signal menuRequested(point globalPosition)

    // Part of one message can be selected. The chat's message views draw their text with
    // Text, which has no character positions; here the body text is drawn instead by a
    // read-only TextEdit in its place, with the same rich text, font, colour and width.
    // Looked for again whenever the view's content lays out anew.
    readonly property Item bodyText: {
        builder.implicitHeight
        builder.bubble
        return findNamed(builder, "messageBodyText")
    }
    property Item shownBodyText: null
    property Item selectableText: null
    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function takeBodyText() {
        const found = bodyText
        if (found === shownBodyText)
            return
        if (selectableText)
            selectableText.destroy()
        selectableText = null
        shownBodyText = found
        if (!found)
            return
        selectableText = selectableComponent.createObject(found.parent, { source: found })
        found.opacity = 0
        applySelection()
    }
    function applySelection() {
        const edit = selectableText
        if (!edit)
            return
        const range = selectionRange || []
        if (range.length !== 2) {
            edit.deselect()
            return
        }
        const start = Math.max(0, Math.min(range[0], edit.length))
        const end = range[1] < 0 ? edit.length : Math.max(start, Math.min(range[1], edit.length))
        edit.select(start, end)
        if (reportSelectedPart)
            reportSelectedPart(range[0], range[1], edit.selectedText)
    }
    //! The character of the message's text at \a point (row coordinates): clamped to the
    //! text's start above it and its end below it; -1 for a message without text.
    function characterAt(point) {
        const edit = selectableText
        if (!edit)
            return -1
        const p = root.mapToItem(edit, point.x, point.y)
        if (p.y < 0)
            return 0
        if (p.y >= edit.height)
            return edit.length
        return edit.positionAt(Math.max(0, Math.min(p.x, edit.width)), p.y)
    }
    onSelectionRangeChanged: applySelection()
    onBodyTextChanged: takeBodyText()
    Component {
        id: selectableComponent
        TextEdit {
            required property Item source
            objectName: "recordChatSelectableText"
            x: source.x
            y: source.y
            width: source.width
            height: source.height
            textFormat: TextEdit.RichText
            text: source.text
            font: source.font
            color: source.color
            wrapMode: TextEdit.Wrap
            verticalAlignment: TextEdit.AlignTop
            readOnly: true
            // The list's drag selects; clicks and links reach the text beneath.
            enabled: false
            selectByMouse: false
            activeFocusOnPress: false
            persistentSelection: true
            selectionColor: ChatStyleTokens.withAlpha(Theme.colors.primary, 0.3)
            selectedTextColor: color
            onTextChanged: root.applySelection()
        }
    }

    readonly property bool own: message.isOwn
    readonly property real topPad: (sectionFirst ? 12 : 0) + spaceAbove
    readonly property real bottomPad: sectionLast ? 12 : 0
    readonly property Item bubble: builder.bubble
    function t(key) { return root.texts ? root.texts.t(key) : key }

    implicitHeight: topPad + builder.implicitHeight + bottomPad

    Component.onCompleted: {
        takeBodyText()
        if (viewKey.length > 0 && navigator)
            navigator.registerRow(viewKey, root)
    }
    Component.onDestruction: if (viewKey.length > 0 && navigator) navigator.unregisterRow(viewKey, root)
    onViewKeyChanged: if (viewKey.length > 0 && navigator) navigator.registerRow(viewKey, root)

    Rectangle {
        anchors.fill: parent
        color: ChatStyleTokens.windowBg
    }
    Rectangle {
        objectName: "recordChatRowSelection"
        anchors.fill: parent
        // A message whose text is selectable shows its selection in the text.
        visible: root.selected && !root.selectableText
        color: ChatStyleTokens.withAlpha(Theme.colors.primary, 0.12)
    }

    HoverHandler { id: hover }

    Item {
        id: content
        x: 10
        y: root.topPad
        width: root.width - 20
        height: builder.implicitHeight

        MessageBuilder {
            id: builder
            objectName: "recordChatBubble"
            x: root.own ? 40 : 0
            width: content.width - 40
            message: root.message
            screenWidth: root.screenWidth
            opacity: root.receded ? 0.7 : 1
            // The software scene graph runs no shaders and would draw the layer as nothing:
            // there the context rows are only faded.
            layer.enabled: root.receded && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: ShaderEffect {
                property real saturation: 0.45
                fragmentShader: "qrc:/qt/qml/Pellum/Features/Collection/views/shaders/recede.frag.qsb"
            }
            onMenuRequested: (message, position) => root.menuRequested(position)
        }

        // Where the bubble lies in the row; follows its geometry.
        readonly property rect bubbleRect: {
            const b = builder.bubble
            if (!b || b.width <= 0)
                return Qt.rect(0, 0, 0, 0)
            const p = b.mapToItem(content, 0, 0)
            return Qt.rect(p.x + 0 * b.x + 0 * builder.width, p.y + 0 * b.y + 0 * builder.implicitHeight, b.width, b.height)
        }

        Item {
            id: gutter
            objectName: "recordChatGutter"
            width: 40
            height: 26
            x: root.own ? Math.max(0, content.bubbleRect.x - 40) : Math.min(content.width - 40, content.bubbleRect.x + content.bubbleRect.width)
            y: Math.max(0, content.bubbleRect.y + content.bubbleRect.height - height)
            Spinner {
                anchors.centerIn: parent
                width: 14
                height: 14
                visible: root.busy
            }
            AppIconButton {
                id: moreButton
                objectName: "recordChatMoreActions"
                anchors.centerIn: parent
                visible: !root.busy && hover.hovered
                buttonSize: 26
                icon: "more_horiz"
                tooltip: root.t("chat.more_actions")
                color: Theme.colors.onSurfaceVariant
                pressHandler: function () {
                    root.menuRequested(moreButton.mapToGlobal(moreButton.width / 2, moreButton.height))
                }
            }
        }

        RecordChatsDottedOutline {
            objectName: "recordChatMark"
            visible: root.highlighted && content.bubbleRect.width > 0
            x: content.bubbleRect.x - 3
            y: content.bubbleRect.y - 3
            width: content.bubbleRect.width + 6
            height: content.bubbleRect.height + 6
            color: ChatStyleTokens.withAlpha(Theme.colors.primary, 0.6)
            radii: ChatStyleTokens.bubbleRadius(root.message.isLastInGroup, root.own)
        }
        Rectangle {
            objectName: "recordChatBadge"
            visible: root.highlighted && content.bubbleRect.width > 0
            width: 20
            height: 20
            radius: 10
            color: Theme.colors.primary
            border.width: 1.5
            border.color: ChatStyleTokens.windowBg
            x: root.own ? content.bubbleRect.x - 12 : content.bubbleRect.x + content.bubbleRect.width - 8
            y: content.bubbleRect.y - 8
            AppIcon { anchors.centerIn: parent; name: "check"; size: 12; color: Theme.colors.onPrimary }
            HoverHandler { id: badgeHover }
            ToolTip.visible: badgeHover.hovered
            ToolTip.text: root.t("collections.record_chats.attached")
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => root.menuRequested(root.mapToGlobal(eventPoint.position.x, eventPoint.position.y))
    }
    TapHandler {
        acceptedDevices: PointerDevice.TouchScreen
        onLongPressed: root.menuRequested(root.mapToGlobal(point.position.x, point.position.y))
    }
}
