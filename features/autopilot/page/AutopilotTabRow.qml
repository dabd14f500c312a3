import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

// The page's tab chips in one horizontally scrolling row; the drafts chip carries the
// count of what awaits review. A chosen chip is scrolled into view by the least distance.
Flickable {
    id: root

    property AutopilotPageState page: null

    function t(key) { return root.page && root.page.host ? root.page.host.t(key) : key }
    function chip(tab) {
        for (let i = 0; i < chips.count; ++i) {
            const item = chips.itemAt(i)
            if (item && item.tab === tab)
                return item
        }
        return null
    }
    //! Scrolls the least distance that shows the whole chip of \a tab.
    function reveal(tab) {
        const item = chip(tab)
        if (!item || width <= 0)
            return
        const leading = item.x
        const trailing = item.x + item.width - width
        const maxX = Math.max(0, contentWidth - width)
        const target = Math.max(0, Math.min(maxX, Math.max(Math.min(leading, trailing),
                                                          Math.min(Math.max(leading, trailing), contentX))))
        if (target !== contentX) {
            revealAnimation.to = target
            revealAnimation.restart()
        }
    }

    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    NumberAnimation {
        id: revealAnimation
        target: root
        property: "contentX"
        duration: 200
        easing.type: Easing.OutQuad
    }
    Connections {
        target: root.page
        function onRevealTab(tab) { Qt.callLater(root.reveal, tab) }
    }

    Row {
        id: row
        spacing: 8

        Repeater {
            id: chips
            model: [
                { tab: "drafts", label: "settings.ai_autopilot.tab_drafts", icon: "edit_note" },
                { tab: "collections", label: "settings.ai_autopilot.tab_collections", icon: "folder" },
                { tab: "history", label: "settings.ai_autopilot.tab_history", icon: "history" }
            ]
            delegate: Rectangle {
                id: chipItem
                required property var modelData
                readonly property string tab: modelData.tab
                readonly property bool selected: !!root.page && root.page.tab === tab
                readonly property string badge: tab === "drafts" && root.page ? root.page.draftsBadge : ""

                objectName: "tabChip_" + tab
                implicitWidth: chipRow.implicitWidth + 24
                implicitHeight: 36
                radius: 18
                color: selected ? Theme.colors.secondaryContainer : "transparent"
                border.width: selected ? 0 : 1
                border.color: Theme.colors.outlineVariant
                Accessible.role: Accessible.PageTab
                Accessible.name: root.t(modelData.label)
                Accessible.checked: selected
                // Each chip is a Tab stop that Enter or Space chooses, as a tap does.
                function choose() { root.page.selectTab(chipItem.tab) }
                Accessible.onPressAction: choose()
                activeFocusOnTab: true
                Keys.onReturnPressed: choose()
                Keys.onEnterPressed: choose()
                Keys.onSpacePressed: choose()
                FocusRing { cornerRadius: chipItem.radius }

                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: chipItem.modelData.icon
                        size: 18
                        color: chipItem.selected ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.t(chipItem.modelData.label)
                        textStyle: Theme.typography.labelMedium
                        weight: chipItem.selected ? Font.DemiBold : Font.Normal
                        color: chipItem.selected ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                    }
                    Rectangle {
                        objectName: "draftsBadge"
                        visible: chipItem.badge.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: Math.max(20, badgeText.implicitWidth + 10)
                        implicitHeight: 20
                        radius: 10
                        color: Theme.colors.warningContainer
                        AppText {
                            id: badgeText
                            anchors.centerIn: parent
                            text: chipItem.badge
                            textStyle: Theme.typography.labelSmall
                            color: Theme.colors.onWarningContainer
                        }
                    }
                }
                TapHandler {
                    onTapped: chipItem.choose()
                }
            }
        }
    }
}
