import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// One setting of the autopilot's dialogs: its title and body, and at the end a pill with
// the current choice whose menu offers the others; `choose` receives the value picked.
Rectangle {
    id: choiceCard
    property string title
    property string body
    property string choice
    property var choices: []
    property var choose: null
    property string name
    //! Whether the menu opens.
    property bool menuEnabled: true
    Layout.fillWidth: true
    implicitHeight: cardRow.implicitHeight + 24
    radius: 16
    color: Theme.colors.surfaceContainer
    RowLayout {
        id: cardRow
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                Layout.fillWidth: true
                text: choiceCard.title
                textStyle: Theme.typography.bodyMediumEmphasized
            }
            AppText {
                Layout.fillWidth: true
                text: choiceCard.body
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            id: pill
            objectName: choiceCard.name
            implicitWidth: pillRow.implicitWidth + 20
            implicitHeight: 32
            radius: 16
            color: Theme.colors.surfaceContainerHighest
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 4
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: choiceCard.choice
                    textStyle: Theme.typography.labelMedium
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "expand_more"
                    size: 16
                    color: Theme.colors.onSurfaceVariant
                }
            }
            opacity: choiceCard.menuEnabled ? 1 : 0.5
            // A mouse area takes the press, so that nothing under the dialog sees it.
            MouseArea {
                anchors.fill: parent
                enabled: choiceCard.menuEnabled
                cursorShape: Qt.PointingHandCursor
                onClicked: choiceMenu.open()
            }
            Popup {
                id: choiceMenu
                y: pill.height + 4
                x: pill.width - width
                width: 200
                padding: 4
                background: Rectangle {
                    radius: 12
                    color: Theme.colors.surfaceContainerHigh
                    border.width: 0.5
                    border.color: Theme.colors.outlineVariant
                }
                contentItem: Column {
                    Repeater {
                        model: choiceCard.choices
                        delegate: Rectangle {
                            required property var modelData
                            objectName: choiceCard.name + "_" + modelData.value
                            width: 192
                            height: 36
                            radius: 8
                            color: choiceHover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                            HoverHandler { id: choiceHover }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    choiceMenu.close()
                                    choiceCard.choose(modelData.value)
                                }
                            }
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 12
                                text: modelData.label
                                textStyle: Theme.typography.bodyMedium
                            }
                        }
                    }
                }
            }
        }
    }
}
