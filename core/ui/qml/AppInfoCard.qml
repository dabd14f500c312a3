import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A tinted card with a leading view, a title, an optional description and a trailing icon.
// `tone`: "neutral", "primary", "success", "warning" or "error".
Item {
    id: root

    required property string title
    property string description
    property string tone: "primary"
    property var titleStyle: Theme.typography.titleLarge
    property var descriptionStyle: Theme.typography.bodyMedium
    property real padding: 12
    property bool showBorder: false
    property Component leading: null
    property string trailingIcon

    readonly property var colors: {
        const c = Theme.colors
        switch (tone) {
        case "neutral":
            return { background: c.surfaceContainerHighest, content: c.onSurface, border: Theme.withAlpha(c.onSurface, 77) }
        case "success":
            return { background: c.emerald.container, content: c.emerald.onContainer, border: Theme.withAlpha(c.emerald.color, 77) }
        case "warning":
            return { background: c.amber.container, content: c.amber.onContainer, border: Theme.withAlpha(c.amber.color, 77) }
        case "error":
            return { background: c.errorContainer, content: c.onErrorContainer, border: Theme.withAlpha(c.error, 77) }
        default:
            return { background: c.primaryContainer, content: c.onPrimaryContainer, border: Theme.withAlpha(c.primary, 77) }
        }
    }

    implicitWidth: row.implicitWidth + 2 * padding
    implicitHeight: row.implicitHeight + 2 * padding

    SmoothRect {
        anchors.fill: parent
        radius: 10
        smoothing: 1.0
        color: root.colors.background
        borderColor: root.colors.border
        borderWidth: root.showBorder ? 1 : 0
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: root.padding
        spacing: 12

        Loader {
            sourceComponent: root.leading
            Layout.alignment: Qt.AlignVCenter
            // Icons and text of the leading view take the tone's content colour.
            onLoaded: if ("color" in item) item.color = Qt.binding(() => root.colors.content)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                Layout.fillWidth: true
                text: root.title
                textStyle: root.titleStyle
                color: root.colors.content
                wrapMode: Text.Wrap
            }
            AppText {
                Layout.fillWidth: true
                visible: root.description.length > 0
                text: root.description
                textStyle: root.descriptionStyle
                color: root.colors.content
                wrapMode: Text.Wrap
            }
        }
        AppIcon {
            visible: root.trailingIcon.length > 0
            name: root.trailingIcon
            size: 20
            color: root.colors.content
        }
    }
}
