import QtQuick
import Pellum.Ui

// A fill of another conversation as its full card, on this conversation while it is empty:
// the progress while it runs and, once it has finished, the control that takes it over
// here. A tap on the card opens its details.
Item {
    id: root

    //! The assistant host, which holds the fill seen from elsewhere.
    property var host: null

    readonly property var fill: host ? host.fillElsewhere : null
    readonly property bool shown: !!fill && fill.hasCard
    readonly property alias button: button

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "varnelFillElsewhereCard"
    visible: shown
    implicitWidth: card.implicitWidth
    implicitHeight: shown ? card.implicitHeight : 0

    // Under the card, so a tap on it (outside its continue control) opens the details.
    AppPopoverButton {
        id: button
        x: card.x
        width: card.width
        height: card.height
        tooltip: root.fill && root.fill.done ? root.t("varnel.fill.details_title_done") : root.t("varnel.fill.title")
        fixedWidth: 300
        radius: 16
        backgroundColor: Theme.colors.surfaceContainer
        contentComponent: Component {
            VarnelFillDetailsPanel {
                host: root.host
                closed: function () { button.popover.dismiss() }
            }
        }
    }
    VarnelFillCard {
        id: card
        width: Math.min(root.width > 0 ? root.width : implicitWidth, 400)
        anchors.horizontalCenter: parent.horizontalCenter
        title: root.fill ? root.fill.title : ""
        percent: root.fill ? root.fill.percent : ""
        progress: root.fill ? root.fill.progress : 0
        done: !!root.fill && root.fill.done
        status: root.fill ? root.fill.status : ""
        trailing: root.fill && root.fill.canContinue ? continueControl : null
        // The tap highlight, in the card's corners, while its details are open.
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.colors.onSurface
            opacity: button.isOpen ? 0.08 : 0
        }
    }
    Component {
        id: continueControl
        VarnelFillContinueButton {
            text: root.t("varnel.fill.continue")
            action: function () { if (root.fill) root.fill.continueFill() }
        }
    }
}
