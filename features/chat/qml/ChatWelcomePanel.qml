import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The welcome: the artwork, a title and subtitle, and at most two buttons.
Item {
    id: root

    property bool fullscreen: false
    property bool noNetwork: false
    //! [{ label, onPressed }]; only the first two are shown.
    property var actions: []

    readonly property real artSide: fullscreen ? 0.4 * Math.min(Window.width, Window.height)
                                               : Math.min(280, 0.25 * Window.width)

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(root.width - 2 * (root.fullscreen ? 32 : 24), root.fullscreen ? 342 : 420)
        spacing: 12

        // The artwork: four rings around a rounded square with a link, and three plus
        // circles on the rings.
        Item {
            id: art
            objectName: "welcomeArtwork"
            readonly property real s: root.artSide
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: s
            implicitHeight: s

            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    readonly property real r: (3 + index) / 14 * art.s
                    x: art.s / 2 - r
                    y: art.s / 2 - r
                    width: 2 * r
                    height: 2 * r
                    radius: r
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.colors.primary, [102, 77, 51, 26][index])
                }
            }
            Rectangle {
                objectName: "welcomeArtworkLink"
                anchors.centerIn: parent
                width: art.s / 6
                height: art.s / 6
                radius: art.s / 24
                color: "transparent"
                border.width: 1.5
                border.color: Theme.withAlpha(Theme.colors.primary, 153)
                AppIcon {
                    anchors.centerIn: parent
                    name: "link"
                    size: art.s / 8
                    color: Theme.withAlpha(Theme.colors.primary, 153)
                }
            }
            // On the innermost ring towards the upper right, on the third ring to the left,
            // on the second ring below the centre.
            Repeater {
                model: [[3 / 14, -Math.PI / 4], [5 / 14, Math.PI], [4 / 14, Math.PI / 2]]
                Rectangle {
                    required property var modelData
                    readonly property real d: art.s / 14
                    objectName: "welcomeArtworkPlus"
                    x: art.s / 2 + Math.cos(modelData[1]) * modelData[0] * art.s - d / 2
                    y: art.s / 2 + Math.sin(modelData[1]) * modelData[0] * art.s - d / 2
                    width: d
                    height: d
                    radius: d / 2
                    color: Theme.colors.primary
                    // The plus sign, 0.6 of the circle across.
                    Rectangle {
                        anchors.centerIn: parent
                        width: 0.6 * parent.d
                        height: Math.max(1, parent.d / 8)
                        color: Theme.colors.onPrimary
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: Math.max(1, parent.d / 8)
                        height: 0.6 * parent.d
                        color: Theme.colors.onPrimary
                    }
                }
            }
        }
        AppText {
            objectName: "welcomeTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.noNetwork ? qsTr("Connect your messages") : qsTr("Pick a chat")
            textStyle: Theme.typography.titleLarge
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.noNetwork ? qsTr("Link a WhatsApp account to see your chats here.")
                                 : qsTr("Choose a chat on the left or start a new one.")
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: root.actions.slice(0, 2)
            AppButton {
                required property var modelData
                required property int index
                objectName: "welcomeAction" + index
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 260
                type: index === 0 ? AppButton.Primary : AppButton.Secondary
                text: modelData.label
                pressHandler: modelData.onPressed
            }
        }
    }
}
