import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat
import Pellum.Features.Collection

// The chats behind one record: the header bar (close, or back on the narrow page, the
// title and the conversation switch), the list, and in conversation mode the find bar
// that steps through the linked messages. It opens in conversation mode for a draft or a
// record with a change waiting, and reveals the first linked message once.
Item {
    id: root
    objectName: "recordChatsPanel"

    property var scope: null
    property string recordId
    property bool shownAsPage: false
    property var screenState: null
    //! The back action of the narrow page; the close mark otherwise.
    property var backAction: null

    signal closeRequested()

    property bool showAll: false
    property string derivedFor: ""
    readonly property var listState: list.listState
    readonly property color barColor: Theme.colors.surfaceContainerLow

    function close() {
        if (root.screenState)
            root.screenState.closeRecordChats()
        root.closeRequested()
    }

    RecordChatsNavigator { id: navigator }

    Connections {
        target: list.listState
        // The mode follows each record once: a draft opens in conversation mode.
        function onChatsChanged() {
            if (root.derivedFor === root.recordId || !list.listState.loaded)
                return
            root.derivedFor = root.recordId
            root.showAll = list.listState.inReview
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "recordChatsHeaderBar"
            Layout.fillWidth: true
            implicitHeight: 48
            color: root.barColor
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 12
                spacing: 8
                AppIconButton {
                    label: root.listState.t(typeof root.backAction === "function" || root.shownAsPage ? "common.back" : "common.close")
                    objectName: "recordChatsLeading"
                    icon: typeof root.backAction === "function" || root.shownAsPage ? "arrow_back" : "close"
                    pressHandler: function () {
                        if (typeof root.backAction === "function")
                            root.backAction()
                        else
                            root.close()
                    }
                }
                AppText {
                    Layout.fillWidth: true
                    text: list.listState.t("collections.record_chats.title")
                    textStyle: Theme.typography.titleMedium
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                RecordChatsConversationChip {
                    visible: list.listState.hasChats
                    value: root.showAll
                    texts: list.listState
                    onChanged: value => root.showAll = value
                }
            }
        }

        RecordChatsList {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            scope: root.scope
            recordUid: root.recordId
            showAll: root.showAll
            navigator: navigator
        }

        Rectangle {
            objectName: "recordChatsBottomBar"
            Layout.fillWidth: true
            visible: root.showAll && list.listState.hasChats
            implicitHeight: visible ? 48 : 0
            color: root.barColor
            RecordChatsFindBar {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                navigator: navigator
                texts: list.listState
            }
        }
    }
}
