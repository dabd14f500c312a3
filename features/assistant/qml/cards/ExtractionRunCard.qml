import QtQuick
import Pellum.Features.Assistant

// The card of one extraction run the assistant started: what it went through and drafted.
VarnelNoteCard {
    property string runId
    property string summary
    objectName: "extractionRunCard"
    line: summary
}
