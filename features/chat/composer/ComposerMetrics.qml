pragma Singleton
import QtQuick

// The composer's size constants; the chat window reads composerBaseHeight for the fade
// behind the composer.
QtObject {
    // Edge of every circular control and of the action slot; a pill's least height.
    readonly property int control: 36
    readonly property int pillRadius: control / 2
    // The composer with one line of input: the control plus its 7-pixel margins.
    readonly property int margin: 7
    readonly property int composerBaseHeight: control + 2 * margin
    readonly property int stripHeight: 62
    readonly property int tile: 56
    readonly property int badge: 18
    readonly property int badgeMargin: 6
    readonly property int resize: 160
}
