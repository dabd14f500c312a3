import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// The thumbs under the latest answer. A thumb down first asks why, in a popover above the
// button; a rating shows a short thanks in place of the buttons. `rated` carries the
// rating to record: the reason's wire value and the free text are empty for a thumb up.
Item {
    id: bar
    //! "up", "down" or empty.
    property string rating: ""
    //! The text table's lookup.
    property var t: function (key) { return key }
    signal rated(bool up, string reason, string text)

    readonly property alias reactions: barState
    readonly property real buttonSize: 32

    objectName: "varnelReactionBar"
    implicitWidth: Math.max(buttons.implicitWidth, thanks.implicitWidth)
    implicitHeight: buttons.implicitHeight

    VarnelReactionBarState {
        id: barState
        rating: bar.rating
        onRated: function (up, reason, text) { bar.rated(up, reason, text) }
    }

    // The thumb-down button's box in the overlay, taken as the popover opens.
    property rect anchorBox: Qt.rect(0, 0, 0, 0)

    function thumbsDown() {
        if (!barState.canThumbDown())
            return
        const overlay = picker.overlayItem
        const p = overlay ? thumbDown.mapToItem(overlay, 0, 0) : Qt.point(0, 0)
        bar.anchorBox = overlay ? Qt.rect(p.x, p.y, thumbDown.width, thumbDown.height) : Qt.rect(0, 0, 0, 0)
        picker.open().then(function (result) {
            if (result && result.reason)
                barState.submitDown(result.reason, result.text || "")
        })
    }

    Row {
        id: buttons
        objectName: "varnelReactionButtons"
        spacing: Theme.spaceXS
        opacity: barState.showThanks ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        AppIconButton {
            objectName: "assistantRateUp"
            icon: "thumb_up"
            label: bar.t("a11y.good_answer")
            buttonSize: bar.buttonSize
            // The rating given shows as the filled button.
            filled: bar.rating === "up"
            color: bar.rating === "up" ? Theme.colors.primary : Theme.colors.onSurfaceVariant
            pressHandler: function () { barState.thumbsUp() }
        }
        AppIconButton {
            id: thumbDown
            objectName: "assistantRateDown"
            icon: "thumb_down"
            label: bar.t("a11y.bad_answer")
            buttonSize: bar.buttonSize
            filled: bar.rating === "down"
            color: bar.rating === "down" ? Theme.colors.primary : Theme.colors.onSurfaceVariant
            pressHandler: function () { bar.thumbsDown() }
        }
    }
    AppText {
        id: thanks
        objectName: "assistantRatingThanks"
        anchors.verticalCenter: buttons.verticalCenter
        opacity: barState.showThanks ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        textFormat: Text.PlainText
        text: bar.t("chat.feedback_thanks")
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
    }

    AppPopover {
        id: picker
        objectName: "varnelFeedbackPicker"
        anchorFromBottom: true
        fixedWidth: 320
        radius: 16
        elevation: 3
        positionBuilder: function (area) {
            const r = barState.abovePosition(bar.anchorBox, Qt.size(area.width, area.height),
                                             bar.LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft)
            return { left: r.x, top: r.y, right: r.width, bottom: r.height }
        }
        contentComponent: VarnelFeedbackForm {
            reasons: barState.reasons
            t: bar.t
        }
    }
}
