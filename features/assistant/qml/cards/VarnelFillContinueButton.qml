import QtQuick
import Pellum.Ui

// Takes a finished fill over into the current conversation: a compact primary button with
// a forward arrow, which points left in right-to-left text; a press runs its action.
AppButton {
    id: root

    //! What a press runs.
    property var action: null

    objectName: "varnelFillContinue"
    type: AppButton.Primary
    spacing: AppButton.Compact
    // Forward is to the left in right-to-left text.
    icon: Qt.application.layoutDirection === Qt.RightToLeft ? "arrow_back" : "arrow_forward"
    iconAfter: true
    pressHandler: typeof root.action === "function" ? function () { root.action() } : null
}
