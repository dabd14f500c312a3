import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// One record of the open collection: the header, the review banners, the title and a row
// per field (the chats second). Given the open collection's scope and a record uid; the
// host keys it by the uid. Edits are saved 300 ms after the last one, and a save still
// running when the view closes finishes.
Item {
    id: root

    required property var scope
    required property string recordUid
    property bool compact: false
    property bool showBack: false
    // The host's full-width flag; hasFullWidthToggle shows the toggle that asks for it.
    property bool fullWidth: false
    property bool hasFullWidthToggle: false
    //! The assistant's ask button in the header; absent while `assistantShown`.
    property bool showAsk: false
    property bool assistantShown: false
    property bool isNew: false
    property bool closeAfterReview: false
    property bool continues: false
    property bool hasChats: false
    property real coveredHeight: 0

    signal closeRequested()
    signal continueRequested(string recordUid)
    signal toggleFullWidth()
    signal openChats()

    readonly property alias viewState: recordState
    // The texts of the review strips: the view's scope and its host may come after the strips
    // are made, and the texts follow them.
    QtObject {
        id: reviewTexts
        function t(key) { return recordState.scope && recordState.scope.host ? recordState.t(key) : key }
    }
    readonly property string changeKey: recordState.mode.showBanner ? "" : recordState.pendingChangeUid
    readonly property bool atFullWidth: root.fullWidth

    RecordViewState {
        id: recordState
        scope: root.scope
        recordUid: root.recordUid
        isNew: root.isNew
        closeAfterReview: root.closeAfterReview
        continues: root.continues
        onCloseRequested: root.closeRequested()
        onContinueRequested: uid => root.continueRequested(uid)
        onChatsRequested: root.openChats()
        onWarning: function (text) { Snackbars.showWarning(text) }
    }

    Component.onDestruction: recordState.dispose()

    // A tap outside an edit box takes the focus from it, which ends its editing.
    TapHandler { onTapped: body.forceActiveFocus() }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spaceS

        RecordViewHeader {
            id: header
            Layout.fillWidth: true
            viewState: recordState
            compact: root.compact
            showBack: root.showBack
            fullWidth: root.fullWidth
            hasFullWidthToggle: root.hasFullWidthToggle
            showAsk: root.showAsk
            assistantShown: root.assistantShown
            onCloseRequested: root.closeRequested()
            onToggleFullWidth: root.toggleFullWidth()
            onDeleteAsked: deleteDialog.open()
        }

        Flickable {
            id: body
            objectName: "recordViewBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: recordState.loaded
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: content
                width: body.width
                spacing: Theme.spaceL

                ReviewActionBanner {
                    objectName: "recordDraftBanner"
                    width: parent.width
                    visible: recordState.mode.showBanner
                    host: reviewTexts
                    update: false
                    progressLabel: recordState.acceptLabel
                    busy: recordState.busy
                    onAccept: recordState.accept()
                    onDecline: anchor => recordState.decline(anchor, true)
                }
                // Keyed by the change's uid: another change starts without the edits, while
                // the record's own changes keep the banner (the key only changes with the uid).
                Repeater {
                    model: root.changeKey.length > 0 ? [root.changeKey] : []
                    delegate: PendingChangeBanner {
                        objectName: "recordChangeBanner"
                        host: reviewTexts
                        width: content.width
                        viewState: recordState
                        progressLabel: recordState.acceptLabel
                    }
                }
                AppText {
                    objectName: "recordViewTitle"
                    width: parent.width
                    text: recordState.title
                    textStyle: Theme.typography.titleLarge
                    weight: Font.DemiBold
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    HoverHandler { id: titleHover }
                    ToolTip.visible: titleHover.hovered && truncated
                    ToolTip.text: recordState.title
                }
                Repeater {
                    model: recordState.rowKeys
                    delegate: RecordFieldRow {
                        required property string modelData
                        width: content.width
                        viewState: recordState
                        rowKey: modelData
                        compact: root.compact
                        chatsClickable: root.hasChats
                    }
                }
                Item {
                    width: content.width
                    height: root.coveredHeight
                }
            }
        }
    }

    AppConfirmationDialog {
        id: deleteDialog
        objectName: "deleteRecordDialog"
        parent: Overlay.overlay
        title: recordState.t("collections.settings_menu.delete_record_dialog.title")
        message: recordState.t("collections.settings_menu.delete_record_dialog.message")
        confirmButtonText: recordState.t("collections.settings_menu.delete_record_dialog.confirm")
        cancelButtonText: recordState.t("common.cancel")
        isDestructive: true
        icon: "delete"
        onAnswered: answer => recordState.answerDelete(answer === true)
        onClosed: hasAnswered = false
    }
}
