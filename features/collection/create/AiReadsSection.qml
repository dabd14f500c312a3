import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// Which chat media the AI reads for a collection: three option cards (images, voice notes,
// documents) under a title with a learn-more button. The owner passes its policy and
// `changeMedium`, called with "image", "audio" or "pdf"; without it the cards do not react.
ColumnLayout {
    id: root

    required property var t
    property bool readsImages: true
    property bool readsVoice: true
    property bool readsDocuments: true
    property var changeMedium: null
    //! Called when the learn-more popover opens.
    property var learnMoreOpened: null
    //! Places the popover: (button rectangle in the overlay, overlay width, right to left)
    //! to the insets rectangle; without it the popover takes the whole overlay.
    property var placement: null
    //! 12 on desktop and 16 otherwise unless given (0 flush with the container).
    property real sideInset: ["linux", "windows", "osx"].indexOf(Qt.platform.os) >= 0 ? 12 : 16

    spacing: Theme.spaceXS
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: root.sideInset
        Layout.rightMargin: root.sideInset
        spacing: 4
        AppText {
            text: root.t("collections.autopilot.ai_reads")
            textStyle: Theme.typography.titleMedium
            weight: Font.DemiBold
        }
        AppIconButton {
            id: help
            objectName: "aiReadsLearnMore"
            icon: "help_outline"
            buttonSize: 24
            tooltip: root.t("collections.autopilot.learn.tooltip")
            pressHandler: function () {
                if (typeof root.learnMoreOpened === "function")
                    root.learnMoreOpened()
                learnMore.open()
            }
        }
        Item { Layout.fillWidth: true }
    }
    AppText {
        Layout.fillWidth: true
        Layout.leftMargin: root.sideInset
        Layout.rightMargin: root.sideInset
        text: root.t("collections.autopilot.ai_reads_description")
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: root.sideInset
        Layout.rightMargin: root.sideInset
        spacing: 8
        Repeater {
            model: [
                { key: "collections.autopilot.images", medium: "image", icon: "image", selected: root.readsImages },
                { key: "collections.autopilot.voice_notes", medium: "audio", icon: "mic", selected: root.readsVoice },
                { key: "collections.autopilot.documents", medium: "pdf", icon: "description", selected: root.readsDocuments }
            ]
            delegate: Rectangle {
                id: card
                required property var modelData
                readonly property bool reacts: typeof root.changeMedium === "function"
                objectName: "aiReads_" + modelData.medium
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 64
                radius: 10
                color: modelData.selected ? Theme.colors.primary : Theme.colors.surfaceContainerHigh
                Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 150 } }
                Accessible.role: Accessible.Button
                Accessible.name: root.t(modelData.key)
                Accessible.checkable: true
                Accessible.checked: modelData.selected
                Accessible.onPressAction: if (card.reacts) root.changeMedium(card.modelData.medium)
                HoverHandler { enabled: card.reacts; cursorShape: Qt.PointingHandCursor }
                TapHandler { enabled: card.reacts; onTapped: root.changeMedium(card.modelData.medium) }
                AppIcon {
                    x: 10
                    y: 10
                    name: card.modelData.icon
                    size: 18
                    color: card.modelData.selected ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                }
                Rectangle {
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    width: 16
                    height: 16
                    radius: 8
                    color: card.modelData.selected ? Theme.colors.onPrimary : "transparent"
                    border.width: card.modelData.selected ? 0 : 1
                    border.color: Theme.colors.outline
                    AppIcon {
                        anchors.centerIn: parent
                        visible: card.modelData.selected
                        name: "check"
                        size: 12
                        color: Theme.colors.primary
                    }
                }
                AppText {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 10
                    text: root.t(card.modelData.key)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: card.modelData.selected ? Theme.colors.onPrimary : Theme.colors.onSurface
                }
            }
        }
    }

    AppPopover {
        id: learnMore
        objectName: "aiReadsLearnMorePopover"
        fixedWidth: 320
        maxHeight: 460
        positionBuilder: function (area) {
            const overlay = learnMore.overlayItem
            if (!overlay || help.width <= 0 || typeof root.placement !== "function")
                return { left: 0, top: 0, right: 0, bottom: 0 }
            const p = help.mapToItem(overlay, 0, 0)
            const r = root.placement(Qt.rect(p.x, p.y, help.width, help.height), area.width,
                                     Qt.application.layoutDirection === Qt.RightToLeft)
            return { left: r.x, top: r.y, right: r.width, bottom: r.height }
        }
        contentComponent: Component {
            Flickable {
                implicitWidth: 320
                implicitHeight: Math.min(460, body.implicitHeight + 24)
                contentHeight: body.implicitHeight + 24
                clip: true
                ColumnLayout {
                    id: body
                    x: 12
                    y: 12
                    width: 296
                    spacing: 6
                    AppText { text: root.t("collections.autopilot.learn.title"); textStyle: Theme.typography.standard("titleSmall"); weight: Font.DemiBold }
                    Repeater {
                        model: ["intro_saved", "intro_when", "intro_keep"]
                        delegate: AppText { required property string modelData; Layout.fillWidth: true; wrapMode: Text.Wrap; text: root.t("collections.autopilot.learn." + modelData) }
                    }
                    AppText { text: root.t("collections.autopilot.learn.on_title"); weight: Font.DemiBold }
                    Repeater {
                        model: ["on_images", "on_voice", "on_documents", "on_fields"]
                        delegate: learnBullet
                    }
                    AppText { text: root.t("collections.autopilot.learn.off_title"); weight: Font.DemiBold }
                    Repeater {
                        model: ["off_saved", "off_view"]
                        delegate: learnBullet
                    }
                }
            }
        }
    }
    Component {
        id: learnBullet
        RowLayout {
            required property string modelData
            Layout.fillWidth: true
            spacing: 6
            AppText { Layout.alignment: Qt.AlignTop; text: "•" }
            AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; text: root.t("collections.autopilot.learn." + modelData) }
        }
    }
}
