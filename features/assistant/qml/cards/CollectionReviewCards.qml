import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// What became of some drafts: one card per collection, 8 apart, with what waits for review,
// what was added or what was declined, and the action that opens them beside the
// transcript; nothing until the first read ends or while nothing counts.
// A column rather than a layout: a Qt 6.4 layout hidden while nothing counts kept the cards
// taken away meanwhile and, shown again and resized, laid them out after they were gone (a
// decline, read again with nothing counted for a moment, then the transcript widening as
// the pane beside it closed, crashed).
Column {
    id: root

    //! The assistant host, which makes the cards' state and reads the texts.
    property var host: null
    //! Maps with "record", "collection" and, for a change, "change".
    property var refs: []

    readonly property var state: host ? host.makeReviewCards(root) : null
    onRefsChanged: if (state) state.setRefList(refs || [])
    onStateChanged: if (state) state.setRefList(refs || [])

    //! The cards as a screen reader reads them, one after the other.
    readonly property string accessibleName: state
        ? state.cards.map((card) => card.name + " " + card.headline).join(", ") : ""

    objectName: "collectionReviewCards"
    spacing: 8
    visible: !!state && state.cards.length > 0

    Repeater {
        model: root.state ? root.state.cards : []
        Rectangle {
            id: card
            required property var modelData
            readonly property color accent: modelData.waiting ? Theme.colors.warning : Theme.colors.primary
            objectName: "collectionReviewCard"
            width: Math.min(root.width, 400)
            implicitHeight: cardRow.implicitHeight + 20
            radius: 12
            color: Qt.tint(Theme.colors.surfaceContainer, Theme.withAlpha(accent, 20))
            border.width: 1
            border.color: modelData.waiting ? Theme.withAlpha(Theme.colors.onWarning, 128) : Theme.colors.outlineVariant
            Accessible.role: modelData.actionable ? Accessible.Button : Accessible.StaticText
            Accessible.name: modelData.name + " " + modelData.headline
            function open() {
                if (card.modelData.actionable)
                    card.VarnelDraftsOpener.openReview(card.modelData.collectionId, card.modelData.waiting)
            }
            Accessible.onPressAction: open()
            RowLayout {
                id: cardRow
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 10
                AppIcon {
                    name: "folder"
                    size: 28
                    color: card.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        text: card.modelData.name
                        textStyle: Theme.typography.bodyMedium
                        weight: Font.DemiBold
                    }
                    AppText {
                        objectName: "collectionReviewHeadline"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: card.modelData.headline
                        textStyle: Theme.typography.bodySmall
                    }
                    AppText {
                        objectName: "collectionReviewDeclined"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        textFormat: Text.PlainText
                        text: card.modelData.declinedLine
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                AppText {
                    objectName: "collectionReviewAction"
                    visible: card.modelData.actionable
                    textFormat: Text.PlainText
                    text: card.modelData.action
                    textStyle: Theme.typography.labelMedium
                    color: card.accent
                }
                AppIcon {
                    visible: card.modelData.actionable
                    name: "arrow_forward"
                    size: 14
                    color: card.accent
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: card.modelData.actionable
                cursorShape: card.modelData.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: card.open()
            }
        }
    }
}
