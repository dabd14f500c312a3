import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A decision: a title, a detail line and its actions, as full rows once any action has a
// description, else as a wrap of pills. Each action is { label, description, primary,
// destructive, running, onPressed }; one without onPressed is inert.
Rectangle {
    id: root

    property string title
    property string detail
    property var actions: []
    //! Names of the actions, with their index appended, for finding them.
    property string actionName: "varnelAction"

    readonly property bool asRows: (actions || []).some((action) => (action.description || "").length > 0)

    Layout.maximumWidth: 500
    Layout.alignment: Qt.AlignLeft
    implicitWidth: 500
    implicitHeight: content.implicitHeight + 2 * Theme.spaceM
    radius: 16
    color: Theme.colors.surfaceContainer

    // One action with its description: tinted in its accent when primary, a spinner while
    // it runs, else a forward arrow.
    component ActionRow: Rectangle {
        id: row
        property string label
        property string description
        property bool primary: false
        property bool destructive: false
        property bool running: false
        property var pressHandler: null

        readonly property bool tappable: typeof pressHandler === "function"
        readonly property color accentColor: destructive ? Theme.colors.error : Theme.colors.primary
        readonly property color labelColor: primary || destructive ? accentColor : Theme.colors.onSurface

        function press() {
            if (!row.tappable)
                return false
            row.pressHandler()
            return true
        }

        implicitHeight: rowContent.implicitHeight + 2 * Theme.spaceS
        radius: 12
        color: primary ? Qt.tint(Theme.colors.surface, Theme.withAlpha(accentColor, 15)) : Theme.colors.surface
        border.width: 1
        border.color: primary ? accentColor : Theme.colors.outlineVariant
        opacity: tappable || running ? 1 : 0.5
        Accessible.role: Accessible.Button
        Accessible.name: [label, description].filter((part) => part.length > 0).join(", ")
        Accessible.onPressAction: press()

        RowLayout {
            id: rowContent
            anchors.fill: parent
            anchors.margins: Theme.spaceS
            anchors.leftMargin: Theme.spaceM
            spacing: Theme.spaceS
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                AppText {
                    objectName: "varnelActionRowLabel"
                    Layout.fillWidth: true
                    Accessible.ignored: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: row.label
                    weight: Font.Bold
                    color: row.labelColor
                }
                AppText {
                    Layout.fillWidth: true
                    visible: row.description.length > 0
                    Accessible.ignored: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: row.description
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
            Spinner {
                objectName: "varnelActionRowSpinner"
                visible: row.running
                implicitWidth: 14
                implicitHeight: 14
                strokeWidth: 2
                color: row.labelColor
            }
            AppIcon {
                visible: !row.running
                name: "arrow_forward"
                size: 16
                color: row.labelColor
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: row.tappable
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: row.press()
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.spaceM
        spacing: Theme.spaceS

        AppText {
            objectName: "assistantCardTitle"
            Layout.fillWidth: true
            visible: root.title.length > 0
            Accessible.ignored: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.title
            textStyle: Theme.typography.titleMedium
            weight: Font.Bold
        }
        AppText {
            objectName: "varnelActionCardDetail"
            Layout.fillWidth: true
            visible: root.detail.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.detail
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: root.asRows ? root.actions : []
            ActionRow {
                required property var modelData
                required property int index
                objectName: root.actionName + index
                Layout.fillWidth: true
                label: modelData.label || ""
                description: modelData.description || ""
                primary: !!modelData.primary
                destructive: !!modelData.destructive
                running: !!modelData.running
                pressHandler: modelData.onPressed || null
            }
        }
        Flow {
            objectName: "varnelActionCardPills"
            Layout.fillWidth: true
            visible: !root.asRows
            spacing: Theme.spaceS
            Repeater {
                model: root.asRows ? [] : root.actions
                VarnelChoicePill {
                    required property var modelData
                    required property int index
                    objectName: root.actionName + index
                    label: modelData.label || ""
                    primary: !!modelData.primary
                    destructive: !!modelData.destructive
                    busy: !!modelData.running
                    pressHandler: modelData.onPressed || null
                }
            }
        }
    }
}
