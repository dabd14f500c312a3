import QtQuick
import Pellum.Ui

// A question the assistant asked and the user's answer, on one line in the transcript's
// line style: the question muted, two blanks, the answer in the text colour. When the line
// is too long the question gives way down to half of it, then both are cut with an ellipsis.
Row {
    id: root
    property string question
    property string answer

    readonly property real lineSize: 13

    objectName: "varnelQaLine"
    spacing: 0
    Accessible.role: Accessible.StaticText
    Accessible.name: question + " " + answer

    Text {
        id: asked
        objectName: "assistantExchangeQuestion"
        width: Math.min(implicitWidth, Math.max(root.width / 2, root.width - given.implicitWidth))
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: root.question + "\u00a0\u00a0"
        font.family: Theme.typography.bodySmall.font.family
        font.pixelSize: root.lineSize
        color: Theme.colors.onSurfaceVariant
    }
    Text {
        id: given
        objectName: "assistantExchangeAnswer"
        width: Math.max(0, Math.min(implicitWidth, root.width - asked.width))
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: root.answer
        font.family: Theme.typography.bodySmall.font.family
        font.pixelSize: root.lineSize
        color: Theme.colors.onSurface
    }
}
