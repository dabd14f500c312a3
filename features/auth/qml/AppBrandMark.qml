import QtQuick
import Pellum.Ui

// The brand column of the sign-in frame: the logo above the product word. Both fly in
// from the splash screen.
Column {
    id: root

    property real logoSize: 48
    property real wordSize: 28
    property real gap: 20

    spacing: gap

    // The brand mark stands in for the logo glyph of the icon font.
    PellumBuddy {
        objectName: "brand-logo"
        anchors.horizontalCenter: parent.horizontalCenter
        size: root.logoSize * 184 / 200
        mood: BuddyItem.Static
    }
    Text {
        objectName: "brand-wordmark"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "pellum"
        color: Theme.colors.primary
        font.family: "Comfortaa"
        font.pixelSize: root.wordSize
        font.weight: 600
        font.letterSpacing: -0.5
        lineHeight: 1.2
    }
}
