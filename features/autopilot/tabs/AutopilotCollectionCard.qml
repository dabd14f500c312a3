import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.AutopilotTabs
import Pellum.Features.Autopilot

// One card of the collections tab: the collection, the switch that says whether the
// autopilot watches it, and under it the watch's settings, saved at once on each change;
// for a collection it does not watch, a dimmed preview of the settings the set-up would
// start from, behind the set-up call to action.
Rectangle {
    id: root

    property AutopilotHost host: null
    property AutopilotPageState page: null
    property string collectionUid
    property bool highlighted: false
    property bool narrowShell: false
    //! Opens the set-up of the collection; without it the switch cannot turn it on.
    property var setUp: null
    readonly property AutopilotCollectionCardState cardState: cardState

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "collectionCard_" + collectionUid
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: Theme.colors.surfaceContainerLow
    clip: true
    border.width: 0.5
    border.color: Theme.withAlpha(Theme.colors.outlineVariant, cardState.on ? 153 : 102)

    AutopilotCollectionCardState {
        id: cardState
        host: root.host
        page: root.page
        collection: root.collectionUid
        canSetUp: typeof root.setUp === "function"
        onSetUpRequested: root.setUp()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            AutopilotCollectionTile {
                icon: cardState.on ? "auto_awesome" : "table_chart"
            }
            AppText {
                objectName: "collectionCardName"
                Layout.fillWidth: true
                text: cardState.name
                textStyle: Theme.typography.bodyMediumEmphasized
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            SettingsSwitch {
                objectName: "collectionCardSwitch"
                value: cardState.on
                enabled: cardState.switchEnabled
                changeHandler: cardState.switchEnabled ? function (on) { cardState.toggle(on) } : null
            }
        }

        // The watch's settings, live while on, dimmed behind the set-up while off.
        Item {
            objectName: "collectionCardSettings"
            Layout.fillWidth: true
            implicitHeight: settings.implicitHeight

            Item {
                id: blurV
                anchors.fill: parent
                layer.enabled: !cardState.on
                layer.effect: ShaderEffect {
                    property vector2d step: Qt.vector2d(0, 1 / Math.max(1, blurV.height))
                    fragmentShader: "qrc:/qt/qml/Pellum/Features/AutopilotTabs/shaders/blur.frag.qsb"
                }
                Item {
                    id: blurH
                    anchors.fill: parent
                    layer.enabled: !cardState.on
                    layer.effect: ShaderEffect {
                        property vector2d step: Qt.vector2d(1 / Math.max(1, blurH.width), 0)
                        fragmentShader: "qrc:/qt/qml/Pellum/Features/AutopilotTabs/shaders/blur.frag.qsb"
                    }
                    AutopilotWatchPanel {
                        id: settings
                        objectName: "collectionCardWatch"
                        width: parent.width
                        host: root.host
                        narrowShell: root.narrowShell
                        panel: cardState.panel
                        layer.enabled: !cardState.on
                        layer.effect: ShaderEffect {
                            fragmentShader: "qrc:/qt/qml/Pellum/Features/AutopilotTabs/shaders/greyscale.frag.qsb"
                        }
                    }
                }
            }

            // The set-up call to action over the preview.
            Rectangle {
                objectName: "collectionCardSetUp"
                anchors.fill: parent
                visible: !cardState.on
                radius: 12
                color: Theme.withAlpha(Theme.colors.surfaceContainerLow, 153)
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    y: (parent.height - height) / 2 - 0.25 * (parent.height - height) / 2
                    spacing: 4
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.t("settings.ai_autopilot.set_up")
                        textStyle: Theme.typography.bodySmall
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow_forward"
                        size: 12
                        color: Theme.colors.onSurface
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: cardState.switchEnabled
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: cardState.openSetUp()
                }
            }
        }
    }

    AutopilotCardFlash {
        objectName: "collectionCardFlash"
        highlighted: root.highlighted
    }
}
