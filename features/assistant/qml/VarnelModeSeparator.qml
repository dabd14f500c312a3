import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// A labelled separator of the transcript: a wavy rule, the label, and a second wavy rule
// sharing the width left.
RowLayout {
    id: root
    property string label
    objectName: "varnelModeSeparator"
    spacing: Theme.spaceS

    component Rule: WavePainter {
        Layout.fillWidth: true
        Layout.preferredHeight: 6
        Layout.alignment: Qt.AlignVCenter
        color: Theme.colors.outlineVariant
    }

    Rule {}
    AppText {
        objectName: "varnelModeSeparatorLabel"
        Layout.maximumWidth: root.width * 0.7
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: root.label
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
    }
    Rule {}
}
