import QtQuick
import Pellum.Ui

// Text in one of the theme's styles, with its fixed line height.
Text {
    property var textStyle: Theme.typography.bodyMedium
    // A weight other than the style's (for example 900 for a headline figure); -1 keeps it.
    property int weight: -1

    font: weight < 0 ? textStyle.font : Qt.font({ family: textStyle.font.family, pixelSize: textStyle.font.pixelSize,
                                                  weight: weight, letterSpacing: textStyle.font.letterSpacing })
    lineHeightMode: textStyle.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: textStyle.lineHeight > 0 ? textStyle.lineHeight : 1
    color: Theme.colors.onSurface
    verticalAlignment: Text.AlignVCenter
    // Read as it shows (styled text without its markup); a control that carries the text in
    // its own name ignores it.
    Accessible.role: Accessible.StaticText
    Accessible.name: textFormat === Text.PlainText ? text : text.replace(/<[^>]*>/g, "")
}
