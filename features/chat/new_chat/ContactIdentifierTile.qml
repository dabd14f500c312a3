import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// One phone number as a channel to a person: the network badge, the number, "not found"
// when the network does not know it, and a spinner while it is checked or opened. Taps
// reach `tapped` only when the number is reachable and nothing runs.
Item {
    id: root

    //! false while the number is being checked: no number and a spinner.
    property bool hasRecord: true
    property string value
    property bool reachable: false
    property bool busy: false
    signal tapped()

    readonly property bool pending: !hasRecord || busy
    readonly property bool openable: reachable && !pending
    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        color: hover.hovered && root.openable ? Theme.colors.surfaceContainerHigh : "transparent"
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        Rectangle {
            objectName: "networkGlyph"
            radius: 6
            implicitWidth: glyph.width + 8
            implicitHeight: glyph.height + 8
            color: Theme.colors.emerald.container
            AppIcon {
                id: glyph
                anchors.centerIn: parent
                name: "chat"
                size: 12
                color: Theme.colors.emerald.onContainer
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            AppText {
                objectName: "identifierValue"
                Layout.fillWidth: true
                text: root.hasRecord ? root.value : ""
                elide: Text.ElideRight
                textStyle: Theme.typography.bodyMedium
            }
            AppText {
                objectName: "identifierNotFound"
                visible: !root.pending && !root.reachable
                text: ChatTexts.t("chat.new_chat_not_found")
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
        }
        AppCircularProgress {
            objectName: "identifierProgress"
            visible: root.pending
            size: 16
        }
        AppIcon {
            objectName: "identifierOpenable"
            visible: root.openable
            name: "chevron_right"
            size: 16
            color: Theme.colors.onSurfaceVariant
        }
    }
    HoverHandler { id: hover }
    TapHandler {
        enabled: root.openable
        onTapped: root.tapped()
    }
}
