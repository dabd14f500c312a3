import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The quick reaction bar: the nine quick emojis, those the user already put on the message
// tinted, and the button that opens the full emoji picker (a popover at the bar on larger
// screens, a bottom sheet on small ones). `selected(emoji)` tells the caller the choice.
Item {
    id: root
    objectName: "messageReactionBar"

    // The user's own reaction keys on the message, trimmed (MessageItem.ownReactionKeys).
    property var ownKeys: []
    property real emojiSize: 20
    // Widest the quick list may be; negative means unconstrained.
    property real maxWidth: 234
    property real insetStart: 6
    property real insetTop: 6
    property real insetEnd: 6
    property real insetBottom: 6
    signal selected(string emoji)

    readonly property real listWidth: maxWidth < 0 ? quick.contentWidth + 36 : Math.min(quick.contentWidth, maxWidth)
    implicitWidth: insetStart + listWidth + 36 + insetEnd
    implicitHeight: insetTop + 36 + insetBottom

    component ReactionButton: Item {
        id: button
        required property string emoji
        property bool selected: false
        property real size: 20
        signal tapped()
        objectName: "quickReaction_" + emoji
        width: 36
        height: 36
        SmoothRect {
            objectName: "quickReactionTint"
            anchors.fill: parent
            visible: button.selected
            radius: 14
            smoothing: 1.0
            color: ChatStyleTokens.withAlpha(Theme.colors.primary, 0.14)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: hover.hovered ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
        }
        Text {
            anchors.centerIn: parent
            text: button.emoji
            font.family: "Noto Color Emoji"
            font.pixelSize: button.size
            lineHeight: 1.2
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: button.tapped() }
    }

    AppListView {
        id: quick
        x: root.insetStart
        y: root.insetTop
        width: root.maxWidth < 0 ? contentWidth : root.listWidth
        height: 36
        orientation: ListView.Horizontal
        clip: root.maxWidth >= 0
        interactive: contentWidth > width
        boundsBehavior: Flickable.StopAtBounds
        model: MessageDecor.quickReactions
        delegate: ReactionButton {
            required property string modelData
            emoji: modelData
            size: root.emojiSize
            selected: root.ownKeys.indexOf(modelData) >= 0
            onTapped: root.selected(modelData)
        }
    }

    Rectangle {
        objectName: "openEmojiPicker"
        x: root.width - root.insetEnd - 36
        y: root.insetTop
        width: 36
        height: 36
        radius: 18
        color: Theme.colors.surfaceContainerHighest
        AppIcon { anchors.centerIn: parent; name: "add_reaction"; size: 20; color: Theme.colors.onSurfaceVariant }
        HoverHandler { id: pickerHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: root.openFullPicker() }
        ToolTip.visible: pickerHover.hovered
        ToolTip.text: ChatTexts.t("chat.choose_reaction")
        Accessible.role: Accessible.Button
        Accessible.name: ToolTip.text
        Accessible.onPressAction: root.openFullPicker()
        ToolTip.delay: 600
    }

    // The bar's rectangle in the overlay, as distances from its edges; none on small
    // screens or while the bar is not laid out.
    function pickerAnchor(area) {
        const overlay = Overlay.overlay
        if (!overlay || !root.Window.window || root.width <= 0)
            return null
        const tl = root.mapToItem(overlay, 0, 0)
        const br = root.mapToItem(overlay, root.width, root.height)
        return { left: tl.x, top: tl.y, right: area.width - br.x, bottom: area.height - br.y }
    }

    function openFullPicker() {
        const overlay = Overlay.overlay
        const area = overlay ? Qt.size(overlay.width, overlay.height) : Qt.size(0, 0)
        const anchor = Responsive.isMobile ? null : pickerAnchor(area)
        const layout = MessageDecor.pickerLayout(Responsive.screenSize, anchor !== null)
        if (layout.sheet) {
            pickerSheet.columns = layout.columns
            pickerSheet.open()
        } else {
            pickerPopover.position = anchor
            pickerPopover.fixedWidth = layout.width
            pickerPopover.maxHeight = layout.maxHeight
            pickerPopover.columns = layout.columns
            pickerPopover.open().then(emoji => { if (emoji !== undefined) root.selected(emoji) })
        }
    }

    AppPopover {
        id: pickerPopover
        objectName: "emojiPickerPopover"
        property int columns: 7
        contentComponent: Component {
            EmojiPicker {
                property var popover
                width: 340
                columns: pickerPopover.columns
                onChosen: emoji => { if (popover) popover.done(emoji) }
            }
        }
    }

    AppModalBottomSheet {
        id: pickerSheet
        objectName: "emojiPickerSheet"
        property int columns: 8
        Column {
            width: pickerSheet.width
            Rectangle {
                width: 32; height: 4; radius: 2
                anchors.horizontalCenter: parent.horizontalCenter
                color: Theme.colors.outlineVariant
            }
            Item { width: 1; height: 8 }
            Loader {
                width: parent.width
                active: pickerSheet.visible
                sourceComponent: EmojiPicker {
                    columns: pickerSheet.columns
                    onChosen: emoji => { pickerSheet.close(); root.selected(emoji) }
                }
            }
        }
    }
}
