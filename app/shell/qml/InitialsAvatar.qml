import QtQuick
import Pellum.Ui

// A round avatar with the name's initials ("?" without a name).
Rectangle {
    id: root

    property string name
    property real size: 28
    property color background: Theme.colors.primaryContainer
    property color foreground: Theme.colors.onPrimaryContainer

    readonly property string initials: {
        const words = name.trim().split(/\s+/).filter(w => w.length > 0)
        if (words.length === 0)
            return "?"
        const first = Array.from(words[0])[0]
        const last = words.length > 1 ? Array.from(words[words.length - 1])[0] : ""
        return (first + last).toUpperCase()
    }

    width: size
    height: size
    radius: size / 2
    color: background

    Text {
        anchors.centerIn: parent
        text: root.initials
        color: root.foreground
        font.pixelSize: root.size * 0.4
        font.weight: Font.DemiBold
    }
}
