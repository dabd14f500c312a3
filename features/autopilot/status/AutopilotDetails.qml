import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot

// The card behind the status pill: what the autopilot is doing now with a stop button, or
// its status and last run with a way to the page.
RunDetails {
    id: root

    property alias host: detailsState.host
    readonly property AutopilotDetailsState detailsState: detailsState
    //! Called after the card's button led to the page.
    property var closed: null

    function t(key) { return root.host ? root.host.t(key) : key }

    AutopilotDetailsState {
        id: detailsState
    }

    icon: Component {
        PellumBuddy {
            size: 20
            color: Theme.colors.primary
            mood: detailsState.running ? BuddyItem.Autopilot : BuddyItem.AutopilotStatic
        }
    }
    title: root.t("collections.autopilot.label")
    headline: detailsState.headline
    body: detailsState.body
    showProgress: detailsState.running
    progress: detailsState.progress
    accentColor: Theme.colors.primary
    detailLine: detailsState.detailLine
    chips: detailsState.chips
    runRow: detailsState.lastRun
    note: detailsState.note
    action: Component {
        AppButton {
            objectName: "detailsAction"
            type: AppButton.Text
            buttonColor: detailsState.running ? AppButton.ColorError : AppButton.ColorPrimary
            text: detailsState.actionLabel
            enabled: !detailsState.stopping
            isLoading: detailsState.stopping
            pressHandler: function () {
                if (detailsState.running) {
                    detailsState.stop()
                } else {
                    detailsState.openPage()
                    if (root.closed)
                        root.closed()
                }
            }
        }
    }
}
