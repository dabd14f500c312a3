import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

// The details of a fill of another conversation, in the popover of its pill or card: while
// it runs, the time left, its progress and a stop that acts at once; once it has finished,
// what it came to and the control that takes it over here, which closes the popover first.
RunDetails {
    id: root

    //! The assistant host, which makes the details' state and reads the texts.
    property var host: null
    //! Closes the popover the details stand in.
    property var closed: null

    readonly property var details: host ? host.makeFillDetails(root) : null
    readonly property bool ended: !!details && details.done

    function t(key) { return root.host ? root.host.t(key) : key }

    objectName: "varnelFillDetails"
    icon: root.ended ? doneIcon : buddyIcon
    title: root.details ? root.details.heading : ""
    headline: root.details ? root.details.headline : ""
    showProgress: !!root.details && root.details.hasCard && !root.ended
    progress: root.details ? root.details.progress : -1
    accentColor: Theme.colors.tertiary
    detailLine: root.details ? root.details.meta : ""
    chips: root.details ? root.details.chips : []
    note: root.details ? root.details.note : ""
    action: !root.details || !root.details.hasCard ? null
          : !root.ended ? stopAction
          : root.details.canContinue ? continueAction : null

    Component {
        id: buddyIcon
        PellumBuddy {
            size: 20
            color: Theme.colors.primary
            mood: BuddyItem.Autopilot
        }
    }
    Component {
        id: doneIcon
        AppIcon {
            name: "check_circle"
            size: 20
            color: Theme.colors.primary
        }
    }
    Component {
        id: stopAction
        AppButton {
            objectName: "varnelFillDetailsStop"
            type: AppButton.Text
            buttonColor: AppButton.ColorError
            text: root.t("varnel.fill.stop")
            isLoading: !!root.details && root.details.stopping
            pressHandler: root.details && root.details.stopping ? null : function () { root.details.stop() }
        }
    }
    Component {
        id: continueAction
        VarnelFillContinueButton {
            text: root.t("varnel.fill.continue")
            action: function () {
                if (typeof root.closed === "function")
                    root.closed()
                if (root.details)
                    root.details.continueFill()
            }
        }
    }
}
