import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A card telling the user that a screen could not load its data, with an optional retry.
// It never hides itself: the screen replaces it when its data arrives.
Item {
    id: root

    enum ErrorType { Network, Cloud, Search, Locked, NoAccount, Empty, Generic, Maintenance, Other }
    enum ErrorSize { Small, Medium, Large }

    property string title
    property string subtitle
    property int type: AppErrorUI.Network
    property int size: AppErrorUI.Medium
    property bool showRetry: true
    property var retryHandler: null
    property string retryText: "Retry"
    property bool animate: true
    property int animationDuration: Theme.metrics.errorEntranceMs
    readonly property real maximumWidth: size === AppErrorUI.Small ? Theme.metrics.errorCardSmall
        : size === AppErrorUI.Medium ? Theme.metrics.errorCardMedium : Theme.metrics.errorCardLarge
    readonly property var look: {
        switch (type) {
        case AppErrorUI.Network: return { icon: "signal_wifi_off", color: Theme.swatch(Theme.SwatchSuccess, 60) }
        case AppErrorUI.Cloud: return { icon: "cloud_off", color: Theme.swatch(Theme.SwatchError, 50) }
        case AppErrorUI.Search: return { icon: "search_off", color: Theme.swatch(Theme.SwatchPrimary, 50) }
        case AppErrorUI.Locked: return { icon: "lock", color: Theme.swatch(Theme.SwatchTeal, 50) }
        case AppErrorUI.NoAccount: return { icon: "no_accounts", color: Theme.swatch(Theme.SwatchError, 50) }
        case AppErrorUI.Empty: return { icon: "inbox", color: Theme.swatch(Theme.SwatchPrimary, 50) }
        case AppErrorUI.Maintenance: return { icon: "engineering", color: Theme.swatch(Theme.SwatchPrimary, 50) }
        default: return { icon: "error_outline", color: Theme.swatch(Theme.SwatchError, 50) }
        }
    }
    readonly property alias card: card

    signal retried()

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    AppContainer {
        id: card

        anchors.centerIn: parent
        width: Math.min(root.width, root.maximumWidth)
        maximumWidth: root.maximumWidth
        padding: Theme.spaceL
        radius: Theme.radiusM
        opacity: root.animate ? 0 : 1
        scale: root.animate ? Theme.metrics.errorEntranceScale : 1

        ColumnLayout {
            width: card.width - 2 * card.padding
            spacing: 0

            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                name: root.look.icon
                size: Theme.metrics.errorIconSize
                color: root.look.color
            }
            Item { implicitHeight: Theme.spaceL }
            AppText {
                Layout.fillWidth: true
                text: root.title
                textStyle: Theme.typography.titleLargeEmphasized
                color: root.look.color
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Item { implicitHeight: Theme.spaceS }
            AppText {
                Layout.fillWidth: true
                text: root.subtitle
                textStyle: Theme.typography.bodyMedium
                color: Theme.swatch(Theme.SwatchNeutral, 60)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Item { implicitHeight: Theme.spaceL; visible: root.showRetry }
            AppButton {
                objectName: "retryButton"
                Layout.alignment: Qt.AlignHCenter
                visible: root.showRetry
                text: root.retryText
                icon: "refresh"
                type: AppButton.Primary
                buttonColor: AppButton.ColorPrimary
                spacing: AppButton.Normal
                roundness: AppButton.Rounded
                buttonTextColor: Theme.swatch(Theme.SwatchNeutral, 100)
                pressHandler: function () {
                    root.retried()
                    if (typeof root.retryHandler === "function")
                        root.retryHandler()
                }
            }
        }
    }

    // Runs once per appearance; new parameters do not restart it.
    ParallelAnimation {
        running: root.animate
        NumberAnimation {
            target: card; property: "opacity"; from: 0; to: 1
            duration: root.animationDuration; easing.type: Easing.OutQuad
        }
        NumberAnimation {
            target: card; property: "scale"; from: Theme.metrics.errorEntranceScale; to: 1
            duration: root.animationDuration; easing.type: Easing.OutBack
        }
    }
}
