import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// A pending AI change of a reviewed record: the review strip in its update form and the
// change field by field against the record, with the proposed values editable, fields to
// drop and an undo of those edits. Nothing is written before the accept, which hands on
// the change as edited (or as it came, once every edit is undone).
ReviewActionBanner {
    id: root
    objectName: "pendingChangeBanner"

    required property var viewState
    readonly property alias bannerState: changeState

    update: true
    showUndo: changeState.canUndo
    busy: root.viewState.busy
    onAccept: changeState.accept()
    onDecline: anchor => root.viewState.declineChange(anchor, true)
    onUndo: changeState.undo()

    PendingChangeBannerState {
        id: changeState
        viewState: root.viewState
    }
    DraftUpdateBody {
        width: parent ? parent.width : 0
        bannerState: changeState
        viewState: root.viewState
    }
}
