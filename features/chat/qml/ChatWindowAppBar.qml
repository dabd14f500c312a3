import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The window's top bar: back (as a page), avatar and name, the assistant button; in
// selection mode a close button and the number selected instead of the title row.
Rectangle {
    id: root

    required property ChatWindowState state
    property bool asPage: false
    //! The shell's assistant state (aiVisible, toggleAi); none leaves the button out.
    property var shell: null
    signal back()

    readonly property bool selecting: state.selectedCount > 0
    implicitHeight: (Responsive.isAtLeast ? 42 : 36) + 4
    color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.85)

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1 / Screen.devicePixelRatio
        color: Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g, Theme.colors.outlineVariant.b, 0.3)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        spacing: 8

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowLayout {
                objectName: "chatTitleRow"
                anchors.fill: parent
                spacing: 8
                opacity: root.selecting ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                AppIconButton {
                    label: ChatTexts.t("common.back")
                    objectName: "chatBack"
                    visible: root.asPage
                    icon: "back"
                    buttonSize: 32
                    pressHandler: function () { root.back() }
                }
                // A tap on the header is only counted (a habit probe).
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    AppAvatar {
                        name: Formats.capitalized(root.state.roomName)
                        size: 28
                        backgroundColor: Formats.nameColor(root.state.avatarSeed)
                        foregroundColor: Formats.luminance(Formats.nameColor(root.state.avatarSeed)) > 0.5 ? "#1E1E1E" : "white"
                    }
                    AppText {
                        objectName: "chatTitle"
                        Layout.fillWidth: true
                        text: root.state.roomName
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: Theme.typography.titleMedium
                    }
                    TapHandler { onTapped: console.debug("CHAT WINDOW: header tap") }
                }
            }
            RowLayout {
                objectName: "chatSelectionRow"
                anchors.fill: parent
                spacing: 8
                opacity: root.selecting ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                AppIconButton {
                    label: ChatTexts.t("a11y.clear_selection")
                    objectName: "selectionClose"
                    icon: "close"
                    buttonSize: 32
                    pressHandler: function () { root.state.exitSelection() }
                }
                AppText {
                    Layout.fillWidth: true
                    text: qsTr("%1 selected").arg(root.state.selectedCount)
                    textStyle: Theme.typography.titleMedium
                }
            }
        }

        AppButton {
            objectName: "assistantButton"
            visible: root.shell !== null && !root.shell.aiVisible
            text: qsTr("AI chat")
            tooltip: qsTr("AI chat")
            spacing: AppButton.Compact
            pressHandler: function () { root.shell.toggleAi("room_header") }
        }
    }
}
