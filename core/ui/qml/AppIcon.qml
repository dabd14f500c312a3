import QtQuick
import Pellum.Ui

// A Material Icons glyph by name. The font draws names through its ligatures; the rounded
// variants are not in the installed font, so they fall back to the regular glyph.
Text {
    property string name
    property real size: Theme.metrics.buttonIconSize

    text: name.replace(/_rounded$/, "")
    font.family: Theme.iconFamily
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Theme.colors.onSurface
    // The text is a glyph's ligature name, not words; the control around the icon names it.
    Accessible.ignored: true
}
