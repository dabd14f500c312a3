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

    // The logo and the word fly in as copies of themselves, drawn as this column draws them.
    component Logo: PellumBuddy {
        mood: BuddyItem.Static
    }
    component Word: Text {
        text: "pellum"
        color: Theme.colors.primary
        font.family: "Comfortaa"
        font.weight: 600
        font.letterSpacing: -0.5
        lineHeight: 1.2
    }

    // The brand mark stands in for the logo glyph of the icon font.
    Logo {
        objectName: "brand-logo"
        anchors.horizontalCenter: parent.horizontalCenter
        size: root.logoSize * 184 / 200
        // Painted: it draws itself at the flight's scale rather than being scaled as a picture.
        readonly property Component flightCopy: Component {
            Logo {
                property real flightScale: 1
                size: root.logoSize * 184 / 200 * flightScale
            }
        }
    }
    Word {
        objectName: "brand-wordmark"
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: root.wordSize
        readonly property Component flightCopy: Component { Word { font.pixelSize: root.wordSize } }
    }
}
