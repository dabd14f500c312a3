import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// Decline and accept of a review strip, side by side. Decline hands on the control's own
// rectangle in the window, beside which the reason is asked; accept shows the progress
// label when given.
RowLayout {
    id: root

    property var host: null
    property string progressLabel: ""
    property bool busy: false
    function t(key) { return root.host ? root.host.t(key) : key }

    signal accept()
    signal decline(rect anchor)

    spacing: 8

    AppButton {
        id: declineButton
        objectName: "reviewDecline"
        spacing: AppButton.Compact
        text: root.t("collections.review.decline")
        buttonTextColor: Theme.colors.onWarningContainer
        backgroundColor: Theme.withAlpha(Theme.colors.onWarningContainer, 36)
        pressHandler: root.busy ? null : function () { root.decline(declineButton.mapToItem(null, 0, 0, declineButton.width, declineButton.height)) }
    }
    AppButton {
        objectName: "reviewAccept"
        spacing: AppButton.Compact
        text: root.progressLabel.length > 0 ? root.progressLabel : root.t("collections.review.accept")
        buttonTextColor: Theme.colors.onWarning
        backgroundColor: Theme.colors.warning
        isLoading: root.busy
        pressHandler: function () { root.accept() }
    }
}
