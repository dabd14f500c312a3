import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The collection screen's chip of what waits for the user's review: the count (a glyph
// and the bare number when compact) and a menu to show only those or everything, to
// accept all and to decline all (given the chip as the reason picker's anchor).
AppPopupMenu {
    id: root
    objectName: "unreviewedChip"

    property var host: null
    property int count: 0
    property bool showingUnreviewedOnly: false
    property bool compact: false
    property var toggleAction: null
    property var acceptAllAction: null
    //! Called with the chip itself.
    property var declineAllAction: null

    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }
    function run(action, arg) { if (typeof action === "function") action(arg) }

    minWidth: 200
    borderRadius: 100

    entries: [
        AppPopupMenuItem {
            text: root.showingUnreviewedOnly ? root.t("collections.review.show_all") : root.t("collections.review.show_unreviewed")
            leadingIcon: root.showingUnreviewedOnly ? "visibility" : "info"
            pressHandler: function () { root.run(root.toggleAction) }
        },
        AppPopupMenuDivider {},
        AppPopupMenuItem {
            text: root.t("collections.review.accept_all")
            leadingIcon: "check"
            enabled: root.count > 0
            pressHandler: function () { root.run(root.acceptAllAction) }
        },
        AppPopupMenuItem {
            text: root.t("collections.review.decline_all")
            leadingIcon: "close"
            enabled: root.count > 0
            textColor: root.count > 0 ? Theme.colors.error : undefined
            pressHandler: function () { root.run(root.declineAllAction, root) }
        },
        AppPopupMenuCustom {
            component: root.count > 0 ? noticeComponent : null
        }
    ]

    Component {
        id: noticeComponent
        AiMistakesNotice {
            host: root.host
            width: 220
        }
    }

    Rectangle {
        objectName: "unreviewedChipPill"
        implicitWidth: content.implicitWidth + (root.compact ? 18 : 24)
        implicitHeight: content.implicitHeight + 16
        radius: height / 2
        color: Theme.colors.warning
        RowLayout {
            id: content
            x: root.compact ? 10 : 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.compact ? 5 : 6
            UnreviewedIcon {
                visible: root.compact
                size: 13
                color: Theme.colors.onWarning
            }
            AppText {
                objectName: "unreviewedChipText"
                text: root.compact ? String(root.count) : root.t("collections.review.unreviewed_count", root.count)
                textStyle: Theme.typography.bodySmall
                weight: Font.DemiBold
                color: Theme.colors.onWarning
            }
            AppIcon {
                name: "arrow_drop_down"
                size: 18
                color: Theme.colors.onWarning
            }
        }
    }
}
