import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The level meter while a voice note is recorded: one envelope of bars at the current
// level, and the elapsed time.
RowLayout {
    id: root
    required property int amplitude
    required property real seconds
    required property color color

    readonly property alias meter: meter
    readonly property alias timeText: time.text
    spacing: 12

    LiveWaveformItem {
        id: meter
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        amplitude: root.amplitude
        color: root.color
    }
    AppText {
        id: time
        text: meter.durationText(root.seconds)
        color: root.color
        textStyle: Theme.typography.bodySmall
        Layout.minimumWidth: 30
        Layout.maximumWidth: 60
    }
}
