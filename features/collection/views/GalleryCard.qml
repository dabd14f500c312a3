import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// One record of the gallery (a RecordCard): the cover, the title and the field values;
// in the top start corner the first badge that applies (draft, pending change, sync) and
// in the top end corner the checkbox, which selects without opening. A tap anywhere else
// opens the record. To the keyboard and a screen reader the card is one list item that
// reads as it shows (title, badge, values) and opens on Enter; its checkbox is the next stop.
Rectangle {
    id: root

    property var card: null
    property bool selected: false
    property real coverHeight: 0
    property real cornerRadius: 16
    property var host: null
    signal opened()
    signal checkRequested(bool checked)
    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : arg) : key }
    readonly property string accessibleName: {
        if (!card)
            return ""
        const parts = [card.title]
        if (card.badge === 1 /* draft */)
            parts.push(t("collections.review.unreviewed"))
        else if (card.badge === 2 /* pendingChange */)
            parts.push(t("collections.review.change_pending"))
        for (const piece of card.fields)
            parts.push(piece.editor === 3 /* check box */ ? t(piece.checked ? "a11y.checked" : "a11y.not_checked") : piece.text)
        return parts.filter((part) => part.length > 0).join(", ")
    }

    objectName: card ? "galleryCard_" + card.uid : "galleryCard"
    implicitHeight: coverHeight + details.implicitHeight
    radius: cornerRadius
    color: selected ? Qt.alpha(Theme.colors.primary, 0.12) : Theme.colors.surfaceBright
    Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 200 } }

    activeFocusOnTab: card !== null
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.focusable: card !== null
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: root.opened()
    Keys.onReturnPressed: root.opened()
    Keys.onEnterPressed: root.opened()
    Keys.onSpacePressed: root.checkRequested(!root.selected)

    TapHandler {
        onTapped: root.opened()
    }

    RecordCover {
        id: cover
        width: parent.width
        // Its lower rounded corners lie under the details.
        height: root.coverHeight + root.cornerRadius
        radius: root.cornerRadius
        cover: root.card ? root.card.cover : null
        iconSize: 32
    }

    Rectangle {
        id: details
        y: root.coverHeight
        width: parent.width
        height: parent.height - root.coverHeight
        implicitHeight: content.implicitHeight + 16
        radius: root.cornerRadius
        color: Theme.colors.surfaceContainer
        Rectangle {
            width: parent.width
            height: Math.min(parent.height, root.cornerRadius)
            color: parent.color
        }
        ColumnLayout {
            id: content
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 0
            AppText {
                objectName: "cardTitle"
                // The title, the badge and the values are read in the card's name.
                Accessible.ignored: true
                Layout.fillWidth: true
                text: root.card ? root.card.title : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: Theme.typography.bodyMediumEmphasized
            }
            RecordFieldsWrap {
                objectName: "cardFields"
                Layout.fillWidth: true
                pieces: root.card ? root.card.fields : []
                topGap: 16
            }
        }
    }

    // The badge: a draft or a pending change as a capsule, else the sync state over the cover.
    Rectangle {
        objectName: "reviewBadge"
        visible: !!root.card && (root.card.badge === 1 /* draft */ || root.card.badge === 2 /* pendingChange */)
        x: 6
        y: 6
        width: badgeRow.implicitWidth + 12
        height: badgeRow.implicitHeight + 6
        radius: height / 2
        color: Theme.colors.warning
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
            DraftIcon {
                visible: !!root.card && root.card.badge === 1 /* draft */
                anchors.verticalCenter: parent.verticalCenter
                size: 12
                color: Theme.colors.onWarning
            }
            PendingChangeIcon {
                visible: !(root.card && root.card.badge === 1 /* draft */)
                anchors.verticalCenter: parent.verticalCenter
                host: root.host
                size: 12
                color: Theme.colors.onWarning
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
                text: root.card && root.card.badge === 1 /* draft */ ? root.t("collections.review.unreviewed")
                                                                            : root.t("collections.review.change_pending")
                textStyle: Theme.typography.labelSmall
                color: Theme.colors.onWarning
            }
        }
    }
    Item {
        objectName: "syncBadge"
        visible: !!root.card && root.card.badge === 3 /* sync */
        x: 6
        y: 6
        width: 28
        height: 28
        // Dark at the centre and clear at the rim, so it reads over any picture.
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    anchors.centerIn: parent
                    width: parent.width * (1 - index * 0.2)
                    height: width
                    radius: width / 2
                    color: Qt.alpha(Theme.colors.scrim, 0.15)
                }
            }
        }
        Spinner {
            anchors.centerIn: parent
            Accessible.ignored: true
            visible: !!root.card && root.card.sync === 1 /* syncing */
            width: 12
            height: 12
            strokeWidth: 1.5
            color: "white"
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !!root.card && root.card.sync === 2 /* offline */
            name: "cloud_off"
            size: 14
            color: "white"
        }
    }

    AppCheckbox {
        objectName: "cardCheckbox"
        label: root.card ? root.t("a11y.select_record", root.card.title).trim() : ""
        anchors.right: parent.right
        anchors.rightMargin: 6
        y: 6
        width: 28
        height: 28
        value: root.selected
        sideColor: Theme.colors.outlineVariant
        sideWidth: 0.5
        onChangeRequested: function (next) { root.checkRequested(next === true) }
    }

    FocusRing { cornerRadius: root.cornerRadius }
}
