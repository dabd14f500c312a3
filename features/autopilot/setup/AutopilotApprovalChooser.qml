import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The approval of a watch's drafts: check them first, or add them automatically. A tap
// calls `chooseHandler` with its choice, even when that choice is already made; without a
// handler both choices are disabled.
ColumnLayout {
    id: root

    property AutopilotHost host: null
    //! True: drafts are added without review.
    property bool automatic: false
    property var chooseHandler: null
    readonly property bool interactive: typeof chooseHandler === "function"

    function t(key) { return root.host ? root.host.t(key) : key }

    spacing: 4

    // The chips at the end, under the title when the chooser is narrow.
    AutopilotEndRow {
        objectName: "approvalRow"
        Layout.fillWidth: true
        lead: AppText {
            width: parent.width
            text: root.t("collections.autopilot.approval_title")
            textStyle: Theme.typography.bodyMediumEmphasized
            elide: Text.ElideRight
        }
        Repeater {
            model: [
                { value: false, label: "collections.autopilot.approval_review" },
                { value: true, label: "collections.autopilot.approval_automatic" }
            ]
            delegate: AppChip {
                required property var modelData
                readonly property bool chosen: modelData.value === root.automatic
                objectName: modelData.value ? "approvalAutomatic" : "approvalReview"
                type: "choice"
                showCheckmark: false
                label: root.t(modelData.label)
                selected: chosen
                enabled: root.interactive
                selectHandler: function () { root.chooseHandler(modelData.value) }
                avatar: Component {
                    Rectangle {
                        implicitWidth: 14
                        implicitHeight: 14
                        radius: 7
                        color: chosen ? Theme.colors.primary : "transparent"
                        border.width: chosen ? 0 : 1
                        border.color: Theme.colors.outline
                        Behavior on color { enabled: !Theme.changing; ColorAnimation { duration: 150 } }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: chosen
                            name: "check"
                            size: 10
                            color: Theme.colors.onPrimary
                        }
                    }
                }
            }
        }
    }
    AppText {
        objectName: "approvalNote"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        text: root.t(root.automatic ? "collections.autopilot.approval_automatic_body"
                                    : "collections.autopilot.approval_review_body")
        textStyle: Theme.typography.bodySmall
        font.italic: true
        color: Theme.colors.onSurfaceVariant
    }
}
