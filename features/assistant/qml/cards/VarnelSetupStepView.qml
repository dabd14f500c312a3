import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// A set-up step in the transcript. While it is open: the assistant's reply, the heading
// (and for a change, that nothing changes until it is applied), each collection's choices
// and, for a change that keeps collections updated, the caution; the step is answered on
// its own question card. Once closed: one summary line that opens to the details. The two
// cross-fade and the height follows.
Item {
    id: root

    //! "open", "locked" or "folded".
    property string phase: "open"
    property string heading
    //! Under the heading of a change.
    property string body
    //! The reply's Markdown blocks.
    property var blocks: []
    //! Maps with "kind" ("line" or "note") and "text": each collection's choices, then the
    //! caution; in the folded line, its details.
    property var details: []
    //! The folded line's text.
    property string summary
    property bool expanded: false
    //! Follows a link of the reply.
    property var linkHandler: null
    signal toggle()

    readonly property bool isOpen: phase !== "folded"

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
            model: root.details
            AppText {
                required property var modelData
                objectName: modelData.kind === "note" ? "varnelSetupStepCaution" : "varnelSetupStepCollection"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData.text
                textStyle: modelData.kind === "note" ? Theme.typography.labelSmall : Theme.typography.bodyMedium
                color: modelData.kind === "note" ? Theme.colors.onSurfaceVariant : Theme.colors.onSurface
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
