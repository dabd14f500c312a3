import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// While the chat list starts: twelve placeholder rows, and on the wide shell the welcome
// panel beside them.
Item {
    id: root

    property real listWidth: 250
    property bool narrow: false

    Column {
        objectName: "chatListSkeleton"
        width: root.narrow ? root.width : root.listWidth
        Repeater {
            model: 12
            Item {
                width: parent.width
                height: 78
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    AppSkeleton { Layout.preferredWidth: 48; Layout.preferredHeight: 48 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        AppSkeleton { Layout.fillWidth: true; Layout.preferredHeight: 12 }
                        AppSkeleton { Layout.preferredWidth: parent.width * 0.6; Layout.preferredHeight: 10 }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: 80
                    width: parent.width - 80
                    height: 0.2
                    color: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g, Theme.colors.onSurfaceVariant.b, 25 / 255)
                }
            }
        }
    }
    Rectangle {
        visible: !root.narrow
        x: root.listWidth
        width: root.width - root.listWidth - 8
        y: 8
        height: root.height - 16
        radius: 12
        color: Theme.colors.surfaceContainerLowest
        ChatWelcomePanel {
            anchors.fill: parent
            actions: [{ label: qsTr("Manage networks"), onPressed: function () {} },
                      { label: qsTr("Start chat"), onPressed: function () { ContactPickerModal.openFrom("loading_panel") } }]
        }
    }
}
