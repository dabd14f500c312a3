import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// The export of a collection's records: how many the export holds, whether the user's own
// drafts go with it, and a CSV and an Excel tile whose buttons download the file or share
// it to a chat.
Item {
    id: root
    objectName: "settingsPage_export"

    property var host: null
    property var scope: null
    //! The settings history and this page's step in it, which keep the user's choices here
    //! for a page made again for the step.
    property var controller: null
    property int stepIndex: -1
    property bool choicesTaken: false
    readonly property alias state: page
    //! The share button last pressed, where the share sheet opens.
    property Item shareAnchor: null

    function t(key) { return root.host ? root.host.t(key) : key }

    function takeChoices() {
        if (root.choicesTaken || !root.controller || root.stepIndex < 0)
            return
        root.choicesTaken = true
        page.restoreChoices(root.controller.keptAt(root.stepIndex))
    }
    onStepIndexChanged: takeChoices()
    onControllerChanged: takeChoices()
    Component.onCompleted: takeChoices()

    ExportPageState {
        id: page
        host: root.host
        scope: root.scope
        onChanged: if (root.choicesTaken) root.controller.keepAt(root.stepIndex, page.choices())
        onShareReady: function (files) {
            const anchor = root.shareAnchor && root.shareAnchor.width > 0 && root.shareAnchor.height > 0
                ? root.shareAnchor : null
            shareSheet.show(anchor, files, "", ({}))
        }
    }

    // The progress ring and "Preparing N%" of a running export's button.
    component PreparingLabel: RowLayout {
        spacing: 8
        Item {
            implicitWidth: 14
            implicitHeight: 14
            Spinner {
                anchors.fill: parent
                visible: page.progress < 0
                strokeWidth: 2
                color: Theme.colors.onSurface
            }
            Shape {
                objectName: "exportProgressRing"
                anchors.fill: parent
                visible: page.progress >= 0
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    strokeColor: Theme.colors.onSurface
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 7
                        centerY: 7
                        radiusX: 6
                        radiusY: 6
                        startAngle: -90
                        sweepAngle: 360 * Math.max(0, page.progress)
                    }
                }
            }
        }
        AppText {
            objectName: "exportPreparing"
            Layout.fillWidth: true
            text: page.preparingLabel
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // A format's row and, while it is open, its two buttons.
    component FormatTile: Rectangle {
        id: tile
        required property string format
        required property string icon
        required property string titleKey
        readonly property bool expanded: page.expandedFormat === tile.format
        readonly property bool runningHere: page.runningFormat === tile.format

        objectName: "exportTile_" + tile.format
        Layout.fillWidth: true
        implicitHeight: tileColumn.implicitHeight
        radius: tile.expanded ? 8 : 0
        color: tile.expanded ? Theme.colors.surfaceContainer : "transparent"
        clip: true
        Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        Behavior on implicitHeight { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

        ColumnLayout {
            id: tileColumn
            width: parent.width
            spacing: 0
            SettingsListItem {
                objectName: "exportTileRow_" + tile.format
                Layout.fillWidth: true
                leadingIcon: tile.icon
                titleText: root.t(tile.titleKey)
                trailing: Component {
                    AppIcon {
                        name: "expand_more"
                        size: 14
                        rotation: tile.expanded ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: 250 } }
                    }
                }
                onTap: function () { page.toggleTile(tile.format) }
            }
            RowLayout {
                visible: tile.expanded
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                spacing: 8
                AppButton {
                    objectName: "exportDownload_" + tile.format
                    Layout.fillWidth: true
                    type: AppButton.Primary
                    icon: "download"
                    text: root.t("collections.settings_menu.export.download")
                    isLoading: tile.runningHere && page.runningAction === "download"
                    loadingIndicator: Component { PreparingLabel {} }
                    pressHandler: page.canExport ? function () { page.download(tile.format) } : null
                }
                AppButton {
                    id: shareButton
                    objectName: "exportShare_" + tile.format
                    Layout.fillWidth: true
                    type: AppButton.Secondary
                    icon: "send"
                    text: root.t("collections.settings_menu.export.send_to_chat")
                    isLoading: tile.runningHere && page.runningAction === "shareToChat"
                    loadingIndicator: Component { PreparingLabel {} }
                    pressHandler: page.canExport
                        ? function () { root.shareAnchor = shareButton; page.shareToChat(tile.format) } : null
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            AppText {
                objectName: "exportCountLine"
                Layout.fillWidth: true
                text: page.countLine
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            SettingsListItem {
                objectName: "exportIncludeDrafts"
                Layout.fillWidth: true
                titleText: root.t("collections.settings_menu.export.include_drafts")
                title: Component {
                    ColumnLayout {
                        spacing: 2
                        AppText {
                            Layout.fillWidth: true
                            text: root.t("collections.settings_menu.export.include_drafts")
                            color: page.hasDrafts ? Theme.colors.onSurface : Theme.withAlpha(Theme.colors.onSurface, 97)
                        }
                        AppText {
                            objectName: "exportNoDrafts"
                            Layout.fillWidth: true
                            visible: !page.hasDrafts
                            text: root.t("collections.settings_menu.export.include_drafts_none")
                            textStyle: Theme.typography.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }
                trailing: Component {
                    SettingsSwitch {
                        objectName: "exportIncludeDraftsSwitch"
                        label: root.t("collections.settings_menu.export.include_drafts")
                        value: page.includeDrafts
                        changeHandler: page.hasDrafts && !page.running
                            ? function (on) { page.setIncludeDrafts(on) } : null
                    }
                }
                onTap: function () { page.toggleIncludeDrafts() }
            }
            FormatTile { format: "csv"; icon: "description"; titleKey: "collections.settings_menu.export.as_csv" }
            FormatTile { format: "xlsx"; icon: "table_chart"; titleKey: "collections.settings_menu.export.as_excel" }
        }
    }

    // The share sheet of send to chat, anchored at the pressed button.
    ShareToChat {
        id: shareSheet
        objectName: "exportShareToChat"
        width: 0
        height: 0
    }
}
