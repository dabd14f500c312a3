import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The card of one extraction run the assistant started: what it went through and drafted,
// the review cards of the records and changes it left, and, while the run's state says so,
// that it ended only partly done. Its state follows the run's records and changes.
ColumnLayout {
    id: root
    property string runId
    property string summary
    //! Makes the card's state (`makeRunCard`) and its review cards' (`makeReviewCards`);
    //! null: the summary alone.
    property var runCards: null
    //! The text table (`t`).
    property var texts: null
    readonly property var runState: runCards ? runCards.makeRunCard(root) : null
    objectName: "extractionRunCard"
    spacing: Theme.spaceXS

    Binding {
        target: root.runState
        when: root.runState !== null
        property: "runUid"
        value: root.runId
    }

    VarnelNoteCard {
        Layout.fillWidth: true
        visible: root.summary.length > 0
        line: root.summary
    }
    CollectionReviewCards {
        Layout.fillWidth: true
        host: root.runState ? root.runCards : null
        refs: root.runState ? root.runState.refs : []
    }
    AppText {
        objectName: "extractionRunPartial"
        Layout.fillWidth: true
        visible: root.runState !== null && root.runState.partial
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.texts ? root.texts.t("varnel.extraction.partial") : ""
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
    }
}
