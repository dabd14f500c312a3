import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The pen beside the composer's text: a menu of the five rewrite actions, in their order.
// A pick calls pickHandler with the action's name.
Item {
    id: root

    // (action name) => void
    property var pickHandler: null
    readonly property alias menu: menu

    function pick(action) {
        if (typeof pickHandler === "function")
            pickHandler(action)
    }

    implicitWidth: ComposerMetrics.control
    implicitHeight: ComposerMetrics.control

    AppPopupMenu {
        id: menu
        objectName: "composerAiPenMenu"
        anchors.centerIn: parent
        minWidth: 200
        tooltip: ChatTexts.t("chat.input.enhancer.title")
        backgroundColor: Theme.colors.surfaceContainer
        menuRadius: 20
        // The pen sits at the window's bottom edge: the menu opens above it, right-aligned
        // (five 40-pixel rows and the menu's 8-pixel paddings).
        alignmentOffset: Qt.point(width - minWidth, -(height + 5 * 40 + 2 * 8 + 4))
        entries: [
            AppPopupMenuItem {
                text: ChatTexts.t("chat.input.enhancer.compose")
                pressHandler: function () { root.pick("compose") }
            },
            AppPopupMenuItem {
                text: ChatTexts.t("chat.input.enhancer.proofread")
                pressHandler: function () { root.pick("proofread") }
            },
            AppPopupMenuItem {
                text: ChatTexts.t("chat.input.enhancer.friendly")
                pressHandler: function () { root.pick("friendly") }
            },
            AppPopupMenuItem {
                text: ChatTexts.t("chat.input.enhancer.professional")
                pressHandler: function () { root.pick("professional") }
            },
            AppPopupMenuItem {
                text: ChatTexts.t("chat.input.enhancer.shorten")
                pressHandler: function () { root.pick("shorten") }
            }
        ]
        AppIconButton {
            // The menu is the control: one Tab stop, one node to read.
            activeFocusOnTab: false
            Accessible.ignored: true
            label: ChatTexts.t("chat.input.enhancer.title")
            objectName: "composerAiPen"
            buttonSize: 32
            size: 18
            icon: "edit"
            isCircle: true
            color: Theme.colors.onSurfaceVariant
            // The menu's own trigger above takes the press; this keeps the enabled look.
            pressHandler: function () {}
        }
    }
}
