import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// Why something is declined: not needed, or an AI mistake of one of four kinds; skip
// declines without a reason. `chosen` carries the reason value ("" for skip); closing it
// otherwise is a dismissal.
Popup {
    id: root
    objectName: "declineReasonPicker"

    property var host: null
    //! "first", or "mistake" after the AI-mistake entry.
    property string stage: "first"
    function t(key) { return root.host ? root.host.t(key) : key }

    signal chosen(string reason)

    readonly property var firstReasons: [
        { value: "not_needed", key: "collections.review.decline_reason.not_needed" },
        { value: "", key: "collections.review.decline_reason.ai_mistake", opensMistakes: true }
    ]
    readonly property var mistakeReasons: [
        { value: "duplicate", key: "collections.review.decline_reason.duplicate" },
        { value: "wrong_collection", key: "collections.review.decline_reason.wrong_collection" },
        { value: "wrong_value", key: "collections.review.decline_reason.wrong_value" },
        { value: "ai_other", key: "collections.review.decline_reason.something_else" }
    ]

    width: 280
    padding: 12
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainer
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    contentItem: ColumnLayout {
        spacing: 4
        AppText {
            objectName: "declineReasonTitle"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            text: root.stage === "first" ? root.t("collections.review.decline_reason.title")
                                         : root.t("collections.review.decline_reason.mistake_title")
            textStyle: Theme.typography.titleMedium
            weight: Font.DemiBold
        }
        Repeater {
            model: root.stage === "first" ? root.firstReasons : root.mistakeReasons
            delegate: VarnelOptionRow {
                required property var modelData
                objectName: "declineReason_" + (modelData.opensMistakes ? "ai_mistake" : modelData.value)
                Layout.fillWidth: true
                label: root.t(modelData.key)
                pressHandler: function () {
                    if (modelData.opensMistakes)
                        root.stage = "mistake"
                    else
                        root.chosen(modelData.value)
                }
                // The row's own tap handler lets the press go on to what lies under the
                // picker (a table's row would open its record): a mouse area takes it here.
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: parent.activate()
                }
            }
        }
        AppButton {
            objectName: "declineReasonSkip"
            Layout.alignment: Qt.AlignRight
            type: AppButton.Text
            text: root.t("collections.review.decline_reason.skip")
            pressHandler: function () { root.chosen("") }
        }
    }
}
