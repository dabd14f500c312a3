import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.App.Shell

// The assistant docked to the window's right edge (in every text direction), with its
// resize handle. While hidden it slides out and takes no input, but its content stays
// alive, so switching it on again shows it as it was.
Item {
    id: root

    property AppShellState shell: null
    property Component content: null

    readonly property bool shown: shell.aiDocked
    readonly property int duration: shell.isResizing ? 0 : 200

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Item {
        id: panel
        objectName: "assistantPanel"
        width: root.shell.aiPanelWidth
        height: root.height
        x: root.width - (root.shown ? width : 0)
        visible: root.shown || slide.running
        enabled: root.shown
        Behavior on x { NumberAnimation { id: slide; duration: root.duration; easing.type: Easing.InOutQuad } }

        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: -1
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.colors.surface
            Loader {
                anchors.fill: parent
                sourceComponent: root.content ? root.content : placeholder
                // The content follows the shell's page and closes the panel through it.
                onLoaded: {
                    if (item.hasOwnProperty("shell"))
                        item.shell = root.shell
                    if (item.hasOwnProperty("closeHandler"))
                        item.closeHandler = function () { root.shell.toggleAi() }
                }
            }
        }
    }

    MouseArea {
        objectName: "assistantResizeHandle"
        visible: root.shown
        x: root.width - root.shell.aiPanelWidth - 4
        width: 8
        height: root.height
        cursorShape: Qt.SizeHorCursor
        property real lastX: 0
        onPressed: mouse => lastX = mapToItem(null, mouse.x, 0).x
        onPositionChanged: mouse => {
            const sceneX = mapToItem(null, mouse.x, 0).x
            root.shell.onAiResizeUpdate(sceneX - lastX)
            lastX = sceneX
        }
        onReleased: root.shell.onAiResizeEnd()
        onCanceled: root.shell.onAiResizeEnd()
    }

    // Stands in for the assistant view until it is built.
    Component {
        id: placeholder
        ColumnLayout {
            spacing: Theme.spaceM
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.spaceM
                AppText {
                    Layout.fillWidth: true
                    text: ShellTexts.t("nav.ai")
                    textStyle: Theme.typography.titleMedium
                }
                AppIconButton {
                    objectName: "assistantClose"
                    icon: "close"
                    label: ShellTexts.t("common.close")
                    pressHandler: function () { root.shell.toggleAi() }
                }
            }
            AppText {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spaceM
                Layout.rightMargin: Theme.spaceM
                wrapMode: Text.WordWrap
                text: "The assistant arrives in a later version."
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            Item { Layout.fillHeight: true }
            TextField {
                objectName: "assistantDraft"
                Layout.fillWidth: true
                Layout.margins: Theme.spaceM
                placeholderText: ShellTexts.t("nav.ai")
            }
        }
    }
}
