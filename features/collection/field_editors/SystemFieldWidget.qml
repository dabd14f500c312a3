import QtQuick
import Pellum.Ui

// A record's built-in field as text: nothing when empty, the muted style for an empty
// chat list, one line unless the host shows everything.
AppText {
    id: root

    property string value
    property bool muted: false
    property bool showAll: false

    visible: value.length > 0
    text: value
    textStyle: Theme.typography.bodyMedium
    color: muted ? Qt.alpha(Theme.colors.outline, 0.7) : Theme.colors.onSurface
    elide: Text.ElideRight
    wrapMode: showAll ? Text.Wrap : Text.NoWrap
    maximumLineCount: showAll ? 100000 : 1
}
