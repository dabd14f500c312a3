import QtQuick
import Pellum.Features.Assistant

// The card of a finished fill in the transcript: the collections it filled and what its run
// went through. The conversation cards replace it with the full card.
VarnelNoteCard {
    //! The fill's run and the names of its collections.
    property string runUid
    property string collectionNames
    //! What the run went through and drafted.
    property string summary
    objectName: "varnelFillFinished"
    title: collectionNames
    line: summary
}
