import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The pill button of the assistant's cards. Its colours follow from primary, destructive
// and selected (true, false or undefined for a pill that is no toggle); busy puts a
// spinner before the label. Without a press handler and not busy it shows at half strength.
Rectangle {
    id: root

    property string label
    property bool primary: false
    property bool destructive: false
    //! true or false for a toggle; undefined otherwise.
    property var selected: undefined
    property bool busy: false
    property string icon
    property var pressHandler: null

    readonly property bool tappable: typeof pressHandler === "function"
    readonly property bool toggle: selected === true || selected === false
    readonly property color fillColor: primary ? (destructive ? Theme.colors.error : Theme.colors.primary)
                                     : selected === true ? Theme.colors.tertiaryContainer
                                     : selected === false ? Theme.colors.surface
                                     : "transparent"
    readonly property color labelColor: primary ? (destructive ? Theme.colors.onError : Theme.colors.onPrimary)
                                      : selected === true ? Theme.colors.onTertiaryContainer
                                      : selected === false ? Theme.colors.onSurface
                                      : destructive ? Theme.colors.error
                                      : Theme.colors.onPrimaryContainer
    readonly property bool bordered: !primary && selected !== true

    function press() {
        if (!root.tappable || root.busy)
            return false
        root.pressHandler()
        return true
    }

    implicitHeight: 32
    implicitWidth: Math.min(260, content.implicitWidth + 2 * Theme.spaceM)
    radius: height / 2
    color: fillColor
    border.width: bordered ? 1 : 0
    border.color: Theme.colors.outlineVariant
    opacity: tappable || busy ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: toggle
    Accessible.checked: selected === true
    Accessible.onPressAction: press()

    RowLayout {
        id: content
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 2 * Theme.spaceM)
        spacing: Theme.spaceXS
        Spinner {
            objectName: "varnelChoicePillSpinner"
            visible: root.busy
            implicitWidth: 12
            implicitHeight: 12
            strokeWidth: 2
            color: root.labelColor
        }
        AppIcon {
            objectName: "varnelChoicePillIcon"
            visible: !root.busy && root.icon.length > 0
            name: root.icon
            size: 14
            color: root.labelColor
        }
        AppText {
            objectName: "varnelChoicePillLabel"
            Layout.fillWidth: true
            Accessible.ignored: true
            textFormat: Text.PlainText
            text: root.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.labelColor
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tappable && !root.busy
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.press()
    }
}
