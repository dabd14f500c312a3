import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// The text of a message: the formatted body, else the content with its links, e-mail
// addresses and phone numbers made tappable. Long bodies fold at 24 lines behind a
// show-more toggle. Anchors carry link ids only; the body's state holds their targets.
Column {
    id: root

    required property string content
    required property string formattedBody
    required property bool hasFormattedBody
    property color textColor: Theme.colors.onSurface
    property var textStyle: Theme.typography.bodyMedium
    // The width the text will have; the body's own width when not given.
    property real maxWidth: -1
    // The bubble's colour, into which the last folded line fades.
    property color fadeColor: "transparent"

    readonly property int foldLines: 24
    readonly property alias state: body
    // Rich text reports no line count: lines are measured against one- and two-line probes
    // laid out the same way.
    readonly property real lineStep: Math.max(1, twoLines.implicitHeight - oneLine.implicitHeight)
    readonly property int lineCount: 1 + Math.round(Math.max(0, text.implicitHeight - oneLine.implicitHeight) / lineStep)
    readonly property bool folds: lineCount > foldLines
    spacing: 0

    MessageBodyState {
        id: body
        content: root.content
        formattedBody: root.formattedBody
        hasFormattedBody: root.hasFormattedBody
        codeBackground: Theme.colors.surfaceContainerHighest
        quoteText: Theme.colors.onSurfaceVariant
        quoteMarker: Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g,
                             Theme.colors.outlineVariant.b, 0.75)
        font: root.textStyle.font.family + "/" + root.textStyle.font.pixelSize
        textColor: root.textColor
        onContactMenuRequested: (target, address, phone) => {
            contactMenu.target = target
            contactMenu.address = address
            contactMenu.phone = phone
            contactMenu.popup()
        }
    }

    // Rich text has no line limit of its own: the whole text is laid out (so its line count
    // is known) and, while folded, clipped to the first lines.
    Item {
        id: clipBox
        objectName: "messageBodyClip"
        readonly property real lineHeight: root.lineStep
        width: text.width
        height: root.folds && !body.expanded ? Math.ceil(oneLine.implicitHeight + lineHeight * (root.foldLines - 1))
                                             : text.implicitHeight
        implicitWidth: width
        implicitHeight: height
        clip: root.folds && !body.expanded

        AppText {
            id: text
            objectName: "messageBodyText"
            width: root.maxWidth >= 0 ? Math.min(root.maxWidth, implicitWidth) : root.width
            textFormat: Text.RichText
            text: body.richText
            textStyle: root.textStyle
            color: root.textColor
            linkColor: root.textColor
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignTop
            onLinkActivated: link => body.activate(link)

            HoverHandler {
                cursorShape: text.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
            ToolTip.visible: body.tooltipFor(text.hoveredLink).length > 0
            ToolTip.text: body.tooltipFor(text.hoveredLink)
            ToolTip.delay: 300
        }
        // The last folded line fades out.
        Rectangle {
            visible: clipBox.clip
            anchors.bottom: parent.bottom
            width: parent.width
            height: clipBox.lineHeight
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: root.fadeColor }
            }
        }
    }

    AppText { id: oneLine; visible: false; textFormat: Text.RichText; text: "X"; textStyle: root.textStyle }
    AppText { id: twoLines; visible: false; textFormat: Text.RichText; text: "X<br/>X"; textStyle: root.textStyle }

    Item { visible: root.folds; width: 1; height: 4 }
    AppText {
        objectName: "messageBodyToggle"
        visible: root.folds
        text: body.expanded ? ChatTexts.t("chat.show_less") : ChatTexts.t("chat.show_more")
        textStyle: Theme.typography.labelMedium
        color: Theme.colors.primary
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: body.expanded = !body.expanded
        }
    }

    Menu {
        id: contactMenu
        property string target
        property string address
        property bool phone
        MenuItem {
            text: contactMenu.phone ? ChatTexts.t("chat.call") : ChatTexts.t("chat.open_email")
            icon.name: contactMenu.phone ? "call" : "mail"
            onTriggered: body.launchContact(contactMenu.target)
        }
        MenuItem {
            text: ChatTexts.t("chat.copy")
            onTriggered: {
                body.copyAddress(contactMenu.address)
                Snackbars.showSuccess(ChatTexts.t("chat.copied"))
            }
        }
    }
}
