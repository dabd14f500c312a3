import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The page for a location that matches no route: a way home and a way back.
Rectangle {
    id: root

    property Navigator navigator: null
    readonly property string homeLocation: "/splash"

    function goHome() {
        if (navigator)
            navigator.go(homeLocation)
    }
    function goBack() {
        if (navigator)
            navigator.popOrGo(homeLocation)
    }

    color: Theme.colors.surface

    Rectangle {
        id: card

        anchors.centerIn: parent
        width: Math.min(Theme.metrics.notFoundCardWidth, root.width - 2 * Theme.spaceL)
        height: column.implicitHeight + 2 * Theme.spaceXL
        radius: Theme.radiusL
        color: Theme.colors.surfaceContainerLow

        ColumnLayout {
            id: column

            anchors.fill: parent
            anchors.margins: Theme.spaceXL
            spacing: 0

            Item { implicitHeight: Theme.spaceL }
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "sentiment_dissatisfied_rounded"
                size: Theme.metrics.notFoundIconSize
                color: Theme.swatch(Theme.SwatchPrimary, 50)
            }
            Item { implicitHeight: Theme.spaceL }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: "404"
                textStyle: Theme.typography.headlineLarge
                weight: Font.Black
            }
            Item { implicitHeight: Theme.spaceM }
            AppText {
                Layout.fillWidth: true
                text: "Page Not Found"
                textStyle: Theme.typography.titleLarge
                weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Item { implicitHeight: Theme.spaceS }
            AppText {
                Layout.fillWidth: true
                text: "The page you're looking for doesn't exist or has been moved. Let's get you back on track."
                textStyle: Theme.typography.bodySmall
                color: Theme.withAlpha(Theme.colors.onSurface, Math.round(255 * Theme.metrics.notFoundDetailsOpacity))
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Item { implicitHeight: Theme.spaceXL }
            AppButton {
                objectName: "homeButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Go to Home"
                icon: "home_rounded"
                type: AppButton.Primary
                pressHandler: root.goHome
            }
            Item { implicitHeight: Theme.spaceM }
            AppButton {
                objectName: "backButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Back"
                icon: "arrow_back_rounded"
                type: AppButton.Outlined
                pressHandler: root.goBack
            }
            Item { implicitHeight: Theme.spaceL }
        }
    }
}
