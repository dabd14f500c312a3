import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// One row of the chat list: the avatar with its network badge, the title and the time of
// the last activity, and a two-line preview (the delivery mark, the sender and the content
// in one text) with the unread count.
// Exactly 78 high, the row extent the list and its controller count with. A room that is
// not read yet shows the placeholder row. Long presses and right clicks on the row are
// counted by the habit probe, which lets every press through to the row.
Item {
    id: root

    required property bool loaded
    required property string roomId
    required property string title
    required property string avatarKey
    required property string avatarUrl
    required property var avatarHeaders
    required property string timeText
    required property int statusMark
    required property string previewLead
    required property string previewIcon
    required property string previewText
    required property string previewTrail
    required property string unreadText
    property bool isSelected: false
    readonly property color muted: Theme.colors.onSurfaceVariant
    // none, pending, failed, read, delivered, sent
    readonly property string markIcon: ["", "schedule", "error_outline", "done_all", "done_all", "done"][statusMark] || ""
    readonly property color markColor: statusMark === 2 ? Theme.colors.error
                                     : statusMark === 3 ? Theme.colors.primary
                                     : Theme.withAlpha(muted, 128)
    readonly property string previewMarkup: (markIcon.length > 0 ? glyph(markIcon, markColor) + " " : "")
                                            + escaped(previewLead)
                                            + glyph(previewIcon, Theme.withAlpha(muted, 204))
                                            + escaped(previewText + previewTrail)

    // Names and messages are other people's text: markup in them stays text.
    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, " ")
    }
    // An icon of the icon font as a run of its own, a little larger than the text. The run
    // holds the glyph's code point: the text's letter spacing turns the font's ligatures off.
    readonly property var codePoints: ({ schedule: 0xE8B5, error_outline: 0xE001, done_all: 0xE877, done: 0xE876,
                                         photo_camera: 0xE412, attach_file: 0xE226, mic: 0xE029, videocam: 0xE04B,
                                         sentiment_satisfied: 0xE813, location_on: 0xE0C8, lock: 0xE897, block: 0xE14B })
    function glyph(name, color) {
        if (name.length === 0 || codePoints[name] === undefined)
            return ""
        return "<font face=\"" + Theme.iconFamily + "\" size=\"+1\" color=\"" + color + "\">"
             + String.fromCharCode(codePoints[name]) + "</font>"
    }

    // Read as the row shows itself: the title, the unread count, the preview, the time.
    readonly property string accessibleName: [
        title,
        unreadText.length > 0 ? ChatTexts.t("a11y.unread_count").replace("{}", unreadText) : "",
        (previewLead + previewText + previewTrail).replace(/\n/g, " ").trim(),
        timeText
    ].filter((part) => part.length > 0).join(", ")

    signal tapped(string roomId)

    implicitHeight: 78
    height: 78
    activeFocusOnTab: loaded
    Accessible.role: Accessible.ListItem
    Accessible.name: loaded ? accessibleName : ""
    Accessible.focusable: loaded
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: if (loaded) root.tapped(root.roomId)
    Keys.onReturnPressed: if (loaded) root.tapped(root.roomId)
    Keys.onSpacePressed: if (loaded) root.tapped(root.roomId)

    ChatRoomTilePlaceholder {
        anchors.fill: parent
        visible: !root.loaded
    }

    WhatsAppHabitProbe {
        anchors.fill: parent
        visible: root.loaded
        event: "chatLongPress"
        longPress: true

        Rectangle {
            anchors.fill: parent
            visible: root.isSelected && root.Responsive.isMdUp
            color: Theme.withAlpha(Theme.colors.surfaceContainer, 204)
        }

        TapHandler {
            onTapped: root.tapped(root.roomId)
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 12
            anchors.bottomMargin: 1
            spacing: 10

            Item {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                AppAvatar {
                    anchors.fill: parent
                    Accessible.ignored: true
                    size: 48
                    name: root.title
                    imageUrl: root.avatarUrl
                    imageHeaders: root.avatarHeaders
                    backgroundColor: Formats.nameColor(root.avatarKey)
                    foregroundColor: Formats.nameForeground(root.avatarKey)
                }
                // The network badge overlaps the avatar's bottom-right corner by 4.
                Rectangle {
                    objectName: "networkBadge"
                    width: 17
                    height: 17
                    x: parent.width - width + 4
                    y: parent.height - height + 4
                    radius: 6
                    color: Theme.colors.emerald.container
                    border.width: 1.5
                    border.color: Theme.colors.surface
                    AppIcon {
                        anchors.centerIn: parent
                        name: "chat"
                        size: 10
                        color: Theme.colors.emerald.onContainer
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AppText {
                        objectName: "tileTitle"
                        Accessible.ignored: true
                        Layout.fillWidth: true
                        text: root.title
                        textStyle: Theme.typography.bodyMediumEmphasized
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "tileTime"
                        Accessible.ignored: true
                        visible: root.timeText.length > 0
                        text: root.timeText
                        font.family: Theme.typography.bodySmall.font.family
                        font.pixelSize: 9
                        color: root.muted
                    }
                }

                Item {
                    id: previewLine
                    Layout.fillWidth: true
                    Layout.preferredHeight: 37

                    // One run of text: the delivery mark, the sender, the content's icon and
                    // its text wrap and elide together, the glyphs drawn by the icon font.
                    AppText {
                        objectName: "tilePreview"
                        Accessible.ignored: true
                        anchors.left: parent.left
                        anchors.right: pill.visible ? pill.left : parent.right
                        anchors.rightMargin: pill.visible ? 6 : 0
                        anchors.top: parent.top
                        textFormat: Text.StyledText
                        text: root.previewMarkup
                        textStyle: Theme.typography.bodySmall
                        color: Theme.withAlpha(root.muted, 204)
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                    Rectangle {
                        id: pill
                        objectName: "unreadPill"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        visible: root.unreadText.length > 0
                        width: Math.max(20, count.implicitWidth + 10)
                        height: 20
                        radius: 10
                        color: Theme.colors.tertiary
                        AppText {
                            id: count
                            anchors.centerIn: parent
                            Accessible.ignored: true
                            text: root.unreadText
                            textStyle: Theme.typography.labelXSmall
                            weight: 700
                            color: Theme.colors.onTertiary
                        }
                    }
                }
            }
        }
    }

    // The divider starts under the text, not under the avatar.
    Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: 68
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.withAlpha(root.muted, 25)
    }

    FocusRing { offset: -2; cornerRadius: 8 }
}
