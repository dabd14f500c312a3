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

        Canvas {
            id: art
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: root.artSide
            implicitHeight: root.artSide
            onPaint: {
                const ctx = getContext("2d")
                const s = width
                ctx.reset()
                const alphas = [0.4, 0.3, 0.2, 0.1]
                for (let i = 0; i < 4; ++i) {
                    ctx.beginPath()
                    ctx.strokeStyle = Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, alphas[i])
                    ctx.lineWidth = 1
                    ctx.arc(s / 2, s / 2, (3 + i) / 14 * s, 0, 2 * Math.PI)
                    ctx.stroke()
                }
                const dots = [[3 / 14, -Math.PI / 4], [5 / 14, Math.PI], [4 / 14, Math.PI / 2]]
                ctx.fillStyle = Theme.colors.primary
                for (const d of dots) {
                    ctx.beginPath()
                    ctx.arc(s / 2 + Math.cos(d[1]) * d[0] * s, s / 2 + Math.sin(d[1]) * d[0] * s, s / 28, 0, 2 * Math.PI)
                    ctx.fill()
                }
                ctx.strokeStyle = Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.6)
                ctx.lineWidth = 1.5
                ctx.strokeRect(s / 2 - s / 12, s / 2 - s / 12, s / 6, s / 6)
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
