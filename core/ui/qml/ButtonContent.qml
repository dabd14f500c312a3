import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The inside of an AppButton: spinner while loading, else glyph, label and trailing icon.
Item {
    id: root

    required property Item button

    readonly property real glyphSize: button.type === AppButton.Text ? Theme.metrics.textButtonIconSize
                                                                    : Theme.metrics.buttonIconSize
    readonly property bool showLeading: !button.iconAfter && (button.leading !== null || button.icon.length > 0)
    readonly property bool showIconAfter: button.iconAfter && button.icon.length > 0

    implicitWidth: button.isLoading ? spinnerSlot.implicitWidth : row.implicitWidth
    implicitHeight: button.isLoading ? spinnerSlot.implicitHeight : row.implicitHeight

    Loader {
        id: spinnerSlot
        anchors.centerIn: parent
        active: root.button.isLoading
        visible: active
        sourceComponent: root.button.loadingIndicator !== null ? root.button.loadingIndicator : defaultSpinner
    }

    Component {
        id: defaultSpinner
        Spinner { color: root.button.labelColor }
    }

    RowLayout {
        id: row

        anchors.fill: parent
        visible: !root.button.isLoading
        spacing: Theme.spaceS

        Loader {
            objectName: "leadingSlot"
            active: root.showLeading
            visible: active
            sourceComponent: root.button.leading !== null ? root.button.leading : glyph
        }
        AppText {
            objectName: "label"
            id: label
            Accessible.ignored: true
            // The natural width comes from the font metrics (which count letter spacing), so
            // eliding never feeds back into the width the row asks for.
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(metrics.advanceWidth)
            Layout.maximumWidth: Math.ceil(metrics.advanceWidth)
            Layout.minimumWidth: 0
            text: root.button.text
            textStyle: Theme.typography.standard("labelMedium")
            color: root.button.labelColor
            elide: width < Math.ceil(metrics.advanceWidth) ? Text.ElideRight : Text.ElideNone
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
        Loader {
            objectName: "iconAfterSlot"
            active: root.showIconAfter
            visible: active
            sourceComponent: glyph
        }
        Loader {
            objectName: "trailingSlot"
            active: root.button.trailingIcon !== null
            visible: active
            sourceComponent: root.button.trailingIcon
        }
    }

    TextMetrics {
        id: metrics
        font: label.font
        text: label.text
    }

    Component {
        id: glyph
        AppIcon {
            name: root.button.icon
            size: root.glyphSize
            color: root.button.labelColor
        }
    }
}
