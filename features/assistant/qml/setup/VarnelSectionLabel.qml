import QtQuick
import Pellum.Ui

// The section label of the assistant's cards: small semi-bold text, a little spaced, in a
// colour halfway between the muted text and the primary colour.
AppText {
    objectName: "varnelSectionLabel"
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    textStyle: Theme.typography.labelMedium
    font: Qt.font({ family: Theme.typography.labelMedium.font.family, pixelSize: 12, weight: 600, letterSpacing: 0.4 })
    color: Qt.rgba((Theme.colors.onSurfaceVariant.r + Theme.colors.primary.r) / 2,
                   (Theme.colors.onSurfaceVariant.g + Theme.colors.primary.g) / 2,
                   (Theme.colors.onSurfaceVariant.b + Theme.colors.primary.b) / 2, 1)
}
