import QtQuick
import Pellum.Ui

// The display text of a value whose kind's editor is not built yet (or a read-only text
// value): one line, or the given number of lines, cut with an ellipsis; nothing when empty.
AppText {
    id: root

    property string value
    property int lines: 1

    visible: value.length > 0
    text: value
    textStyle: Theme.typography.bodyMedium
    color: Theme.colors.onSurface
    elide: Text.ElideRight
    wrapMode: lines === 1 ? Text.NoWrap : Text.Wrap
    maximumLineCount: lines > 0 ? lines : 100000
}
