import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The card of a finished fill in its conversation's transcript: the collections it filled
// with what it came to, the line of the messages it went through (and that it stopped), and
// the run card of what its run made with the review cards of its drafts, 8 apart. Without
// the host's states it shows the title and summary the transcript gave.
ColumnLayout {
    id: root
    //! The fill's run and the names of its collections.
    property string runUid
    property var collectionNames: []
    //! The title and what the run went through and drafted, as the transcript words them.
    property string title
    property string summary
    //! Makes the card's states (`makeFillFinished`, `makeRunCard`); null: the summary alone.
    property var runCards: null
    //! The text table (`t`).
    property var texts: null
    readonly property var finishedState: runCards ? runCards.makeFillFinished(root) : null
    objectName: "varnelFillFinished"
    spacing: 8

    Binding {
        target: root.finishedState
        when: root.finishedState !== null
        property: "runUid"
        value: root.runUid
    }
    Binding {
        target: root.finishedState
        when: root.finishedState !== null
        property: "names"
        value: root.collectionNames
    }

    // The fill's card in its finished look: the done icon, no percent and no bar.
    VarnelFillCard {
        objectName: "varnelFillFinishedCard"
        Layout.fillWidth: true
        Layout.maximumWidth: 400
        Layout.alignment: Qt.AlignLeft
        done: true
        title: root.finishedState ? root.finishedState.title : root.title
        status: root.finishedState ? root.finishedState.status : root.summary
    }
    AppText {
        objectName: "varnelFillFinishedLine"
        Layout.fillWidth: true
        visible: root.finishedState !== null
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.finishedState ? root.finishedState.line : ""
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
    }
    ExtractionRunCard {
        Layout.fillWidth: true
        visible: root.finishedState !== null
        runId: root.runUid
        runCards: root.runCards
        texts: root.texts
    }
}
