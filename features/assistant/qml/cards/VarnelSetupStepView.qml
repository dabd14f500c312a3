import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// A set-up step in the transcript. While it is open: the assistant's reply, the heading
// (and for a change, that nothing changes until it is applied) and the editable cards: the
// first set-up card, or each collection's card, the cadence card while the change moves it
// and the caution of keeping updated; the step is answered on its own question card. Once
// closed: one summary line that opens to the details. The two cross-fade and the height
// follows.
Item {
    id: root

    //! "open", "locked" or "folded".
    property string phase: "open"
    property string heading
    //! Under the heading of a change.
    property string body
    //! The reply's Markdown blocks.
    property var blocks: []
    //! The open step's cards, each a map by its "kind": "first", "collection", "cadence" or
    //! "caution" (with its "text").
    property var cards: []
    //! The folded line's details: maps with "kind" and "text".
    property var details: []
    //! The step's key, under which `edits` takes the cards' choices.
    property string stepKey
    property var edits: null
    //! Called with the chip the chat picker opens at.
    property var anchorPicker: null
    //! The folded line's text.
    property string summary
    property bool expanded: false
    //! Follows a link of the reply.
    property var linkHandler: null
    //! The transcript's anchor, which holds the step in view while it waits for the user.
    property var transcriptAnchor: null
    signal toggle()

    readonly property bool isOpen: phase !== "folded"
    //! An open step waits for the user's answer (locked too, until it is carried out).
    readonly property bool waiting: isOpen
    Component.onCompleted: if (transcriptAnchor) transcriptAnchor.markItem(root, true)

    objectName: "varnelSetupStepView"
    implicitWidth: Math.max(openContent.implicitWidth, folded.implicitWidth)
    implicitHeight: isOpen ? openContent.implicitHeight : folded.implicitHeight
    height: implicitHeight
    clip: heightAnimation.running
    Behavior on height {
        NumberAnimation {
            id: heightAnimation
            duration: 420
            easing.type: Easing.InOutCubic
        }
    }

    ColumnLayout {
        id: openContent
        objectName: "varnelSetupStepOpen"
        width: root.width
        spacing: 12
        visible: opacity > 0
        opacity: root.isOpen ? 1 : 0
        // The outgoing content lies behind the incoming one.
        z: root.isOpen ? 1 : 0
        // Input is ignored while the answer is carried out.
        enabled: root.phase === "open"
        Behavior on opacity { SequentialAnimation {
            // Coming in: after 40 % of its 360 ms, easing out; going out: 180 ms, easing in.
            PauseAnimation { duration: root.isOpen ? 144 : 0 }
            NumberAnimation { duration: root.isOpen ? 216 : 180; easing.type: root.isOpen ? Easing.OutCubic : Easing.InCubic }
        } }

        MarkdownTextView {
            objectName: "varnelSetupStepReply"
            Layout.fillWidth: true
            visible: !!root.blocks && root.blocks.length > 0
            blocks: root.blocks || []
            baseFont: Theme.typography.bodyMedium.font
            color: Theme.colors.onSurface
            linkHandler: function (target) { if (root.linkHandler) root.linkHandler(target) }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            AppText {
                objectName: "varnelSetupStepHeading"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.heading
                textStyle: Theme.typography.titleMedium
            }
            AppText {
                Layout.fillWidth: true
                visible: root.body.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.body
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
        }
        Repeater {
            model: root.isOpen ? root.cards : []
            Loader {
                id: cardHolder
                required property var modelData
                Layout.fillWidth: true
                sourceComponent: modelData.kind === "first" ? firstCard
                                 : modelData.kind === "collection" ? collectionCard
                                 : modelData.kind === "cadence" ? cadenceCard
                                 : caution
                Component {
                    id: firstCard
                    VarnelFirstSetupCard { card: cardHolder.modelData; stepKey: root.stepKey; edits: root.edits }
                }
                Component {
                    id: collectionCard
                    VarnelSetupCollectionCard {
                        card: cardHolder.modelData
                        stepKey: root.stepKey
                        edits: root.edits
                        anchorPicker: root.anchorPicker
                    }
                }
                Component {
                    id: cadenceCard
                    VarnelSetupCadenceCard { card: cardHolder.modelData; stepKey: root.stepKey; edits: root.edits }
                }
                Component {
                    id: caution
                    AppText {
                        objectName: "varnelSetupStepCaution"
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: cardHolder.modelData.text || ""
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
        }
    }

    VarnelStepLine {
        id: folded
        objectName: "varnelSetupStepLine"
        width: root.width
        visible: opacity > 0
        opacity: root.isOpen ? 0 : 1
        z: root.isOpen ? 0 : 1
        label: root.summary
        details: root.isOpen ? [] : root.details
        expanded: root.expanded
        onToggle: root.toggle()
        Behavior on opacity { SequentialAnimation {
            PauseAnimation { duration: root.isOpen ? 0 : 144 }
            NumberAnimation { duration: root.isOpen ? 180 : 216; easing.type: root.isOpen ? Easing.InCubic : Easing.OutCubic }
        } }
    }
}
