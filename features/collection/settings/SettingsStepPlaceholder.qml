import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The page of a settings step whose own page is not given yet: the step's title over an
// empty surface. The root step lists the steps it opens, so the panel can be walked.
Item {
    id: root

    property var host: null
    //! The step's name ("settings", "layout", ...).
    property string step: ""
    property string title: ""
    //! For a field's configuration: the field's name.
    property string detail: ""
    //! Moves forward to the step of a name.
    property var forward: null

    function t(key) { return root.host ? root.host.t(key) : key }

    readonly property var rootEntries: [
        { step: "layout", key: "collections.settings_menu.layout.title", icon: "view_quilt" },
        { step: "fields", key: "collections.settings_menu.fields", icon: "view_column" },
        { step: "visibility", key: "collections.settings_menu.visibility", icon: "visibility" },
        { step: "shareFormat", key: "collections.settings_menu.share_format", icon: "share" },
        { step: "export", key: "collections.settings_menu.export.title", icon: "download" },
        { step: "filter", key: "collections.settings_menu.filter", icon: "filter_list" },
        { step: "aiAutopilot", key: "collections.autopilot.title", icon: "auto_awesome" }
    ]

    objectName: "settingsPage_" + root.step

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 4
        visible: root.step === "settings"
        Repeater {
            model: root.step === "settings" ? root.rootEntries : []
            delegate: Rectangle {
                required property var modelData
                objectName: "settingsEntry_" + modelData.step
                Layout.fillWidth: true
                implicitHeight: 40
                radius: 8
                color: hover.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: if (typeof root.forward === "function") root.forward(modelData.step) }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 12
                    AppIcon { name: modelData.icon; size: 18; color: Theme.colors.onSurfaceVariant }
                    AppText { Layout.fillWidth: true; text: root.t(modelData.key); elide: Text.ElideRight }
                    AppIcon { name: "chevron_right"; size: 18; color: Theme.colors.onSurfaceVariant }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }

    Column {
        visible: root.step !== "settings"
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 6
        AppText {
            objectName: "settingsPlaceholderTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textStyle: Theme.typography.titleMedium
            color: Theme.colors.onSurfaceVariant
        }
        AppText {
            visible: root.detail.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.detail
            elide: Text.ElideRight
            color: Theme.colors.onSurfaceVariant
        }
    }
}
