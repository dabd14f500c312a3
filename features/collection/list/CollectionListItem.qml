import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// One collection's card: glyph, name (and the autopilot icon while it watches the
// collection), description, the unreviewed chip and the records pill, and its menu.
Rectangle {
    id: root

    required property var card
    required property var list
    property var host: null
    //! The autopilot's host, whose mascot marks a watched collection; a plain glyph without.
    property var autopilotHost: null
    property bool narrow: false

    signal deleteAsked(string uid)

    readonly property int unreviewed: list.unreviewedVersion >= 0 ? list.unreviewedCount(card.uid) : 0
    readonly property int records: list.countsVersion >= 0 ? list.recordCount(card.uid) : 0
    readonly property bool autopilotOn: list.autopilotVersion >= 0 ? list.autopilotOn(card.uid) : false

    objectName: "collectionCard_" + card.uid
    radius: Theme.radiusL
    color: hover.hovered ? Theme.colors.surfaceContainerHigh : Theme.colors.surfaceContainerLow
    border.width: 1
    border.color: Theme.withAlpha(Theme.colors.outlineVariant, 128)
    implicitHeight: body.implicitHeight + 2 * Theme.spaceL

    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }

    // Read as the card shows itself: name, autopilot, description, what waits for review, records.
    readonly property string accessibleName: [
        card.name,
        autopilotOn ? t("collections.autopilot.autopilot_on") : "",
        card.description || "",
        unreviewed > 0 ? t("collections.review.unreviewed_count", unreviewed) : "",
        t("collections.records_count", records)
    ].filter((part) => part.length > 0).join(", ")

    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: root.list.open(root.card.uid)
    Keys.onReturnPressed: root.list.open(root.card.uid)
    Keys.onSpacePressed: root.list.open(root.card.uid)

    HoverHandler { id: hover }
    // Mouse areas rather than tap handlers: a modal dialog over the list (the create form)
    // blocks them, where a tap handler below it would still open the collection.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.list.open(root.card.uid)
    }

    RowLayout {
        id: body
        anchors.fill: parent
        anchors.margins: Theme.spaceL
        spacing: Theme.spaceM

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: Theme.radiusM
            color: Theme.colors.primaryContainer
            AppIcon {
                anchors.centerIn: parent
                name: "folder"
                size: 20
                color: Theme.colors.onPrimaryContainer
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spaceXS
                AppText {
                    objectName: "collectionCardName"
                    Layout.fillWidth: true
                    Accessible.ignored: true
                    text: root.card.name
                    textStyle: Theme.typography.titleMedium
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Item {
                    objectName: "collectionCardAutopilot"
                    visible: root.autopilotOn
                    implicitWidth: 16
                    implicitHeight: 16
                    AutopilotBuddyIcon {
                        anchors.centerIn: parent
                        visible: !!root.autopilotHost
                        host: root.autopilotHost
                        collection: root.card.uid
                        showOn: true
                        size: 16
                        color: Theme.colors.primary
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !root.autopilotHost
                        name: "smart_toy"
                        size: 16
                        color: Theme.colors.primary
                    }
                    HoverHandler { id: autopilotHover }
                    ToolTip.visible: autopilotHover.hovered
                    ToolTip.text: root.t("collections.autopilot.autopilot_on")
                }
            }
            AppText {
                Layout.fillWidth: true
                Accessible.ignored: true
                text: root.card.description
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: Theme.spaceXS
                spacing: Theme.spaceS
                Rectangle {
                    objectName: "unreviewedChip"
                    visible: root.unreviewed > 0
                    Accessible.role: Accessible.Button
                    Accessible.name: unreviewedText.text
                    Accessible.onPressAction: root.list.openUnreviewed(root.card.uid)
                    height: 24
                    width: chipRow.implicitWidth + 2 * Theme.spaceS
                    radius: 12
                    color: Theme.colors.warningContainer
                    RowLayout {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 4
                        UnreviewedIcon { size: 12; color: Theme.colors.onWarningContainer }
                        AppText {
                            id: unreviewedText
                            Accessible.ignored: true
                            text: root.t("collections.review.unreviewed_count", root.unreviewed)
                            textStyle: Theme.typography.labelSmall
                            color: Theme.colors.onWarningContainer
                        }
                        AppIcon {
                            name: Qt.application.layoutDirection === Qt.RightToLeft ? "chevron_left" : "chevron_right"
                            size: 14
                            color: Theme.colors.onWarningContainer
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.list.openUnreviewed(root.card.uid)
                    }
                }
                Rectangle {
                    objectName: "recordsPill"
                    height: 24
                    width: pillRow.implicitWidth + 2 * Theme.spaceS
                    radius: 12
                    color: Theme.colors.surfaceContainerHighest
                    RowLayout {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 4
                        AppIcon { name: "description"; size: 14; color: Theme.colors.onSurfaceVariant }
                        AppText {
                            objectName: "recordsPillText"
                            Accessible.ignored: true
                            text: root.t("collections.records_count", root.records)
                            textStyle: Theme.typography.labelSmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }
        AppIconButton {
            id: more
            objectName: "collectionCardMore"
            Layout.alignment: Qt.AlignTop
            icon: "more_horiz"
            label: root.t("a11y.more_actions")
            buttonSize: 28
            pressHandler: function () {
                if (root.narrow)
                    sheet.open()
                else
                    menu.toggle()
            }
            AppPopupMenu {
                id: menu
                anchors.fill: parent
                minWidth: 280
                // The button around it opens the menu: one Tab stop, one node to read.
                activeFocusOnTab: false
                Accessible.ignored: true
                entries: [
                    AppPopupMenuItem {
                        text: root.t("common.edit")
                        leadingIcon: "edit"
                        pressHandler: function () { menu.close(); root.list.openSettings(root.card.uid) }
                    },
                    AppPopupMenuItem {
                        text: root.t("collections.settings_menu.delete_collection")
                        leadingIcon: "delete"
                        textColor: Theme.colors.error
                        pressHandler: function () { menu.close(); root.deleteAsked(root.card.uid) }
                    }
                ]
            }
        }
    }

    AppModalBottomSheet {
        id: sheet
        label: root.card.name
        ColumnLayout {
            width: parent ? parent.width : 0
            spacing: 0
            // The drag handle.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spaceS
                Layout.bottomMargin: Theme.spaceS
                width: 32
                height: 4
                radius: 2
                color: Theme.colors.outlineVariant
            }
            AppMenuRow {
                Layout.fillWidth: true
                text: root.t("common.edit")
                leadingIcon: "edit"
                onTriggered: { sheet.close(); root.list.openSettings(root.card.uid) }
            }
            AppMenuRow {
                Layout.fillWidth: true
                text: root.t("collections.settings_menu.delete_collection")
                leadingIcon: "delete"
                textColor: Theme.colors.error
                onTriggered: { sheet.close(); root.deleteAsked(root.card.uid) }
            }
        }
    }

    FocusRing { offset: -1; cornerRadius: root.radius }
}
