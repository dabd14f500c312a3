import QtQuick
import Pellum.Features.Assistant

// The card of a fill that found nothing new to go through.
VarnelNoteCard {
    property string message
    objectName: "varnelFillNothingNew"
    icon: "info"
    line: message
}
