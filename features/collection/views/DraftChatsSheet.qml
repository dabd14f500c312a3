import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The chats of a draft on a narrow record page: a draggable sheet over the record view
// (0.25 of the height at first, 0.1 to 0.92, snapping at 0.25 and 0.5) with the title,
// the conversation switch and, in conversation mode, the find bar in its header. The
// content behind it is made by `contentComponent` with `coveredHeight` and `openChats`.
Item {
    id: root
    objectName: "draftChatsSheet"

    property var scope: null
    property string recordId
    property Component contentComponent: null
    //! The window's bottom inset (the keyboard); tests set it.
    property real keyboardInset: Qt.inputMethod && Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0

    readonly property alias sheetState: sheetState
    readonly property real coveredHeight: sheet.height * sheet.size
    property bool showAll: false
    property string derivedFor: ""

    //! The content behind the sheet was made; its host hands it the rest of its inputs.
    signal contentLoaded(var item)

    onKeyboardInsetChanged: sheetState.keyboardInsetChanged(keyboardInset)

    DraftChatsSheetState {
        id: sheetState
        size: sheet.size
        attached: sheet.height > 0
        onSlideRequested: (size, durationMs) => sheet.animateTo(size, durationMs)
    }
    RecordChatsNavigator { id: navigator }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: root.contentComponent
        onLoaded: {
            if (item.hasOwnProperty("coveredHeight"))
                item.coveredHeight = Qt.binding(function () { return root.coveredHeight })
            if (item.hasOwnProperty("openChatsAction"))
                item.openChatsAction = function () { sheetState.openChats() }
            root.contentLoaded(item)
        }
    }

    Connections {
        target: list.listState
        function onChatsChanged() {
            if (root.derivedFor === root.recordId || !list.listState.loaded)
                return
            root.derivedFor = root.recordId
            root.showAll = list.listState.inReview
        }
    }

    AppDraggableSheet {
        id: sheet
        objectName: "draftChatsSheetArea"
        anchors.fill: parent
        initialSize: 0.25
        minSize: 0.1
        maxSize: 0.92
        snap: true
        snapSizes: [0.25, 0.5]
        closeOnMinExtent: false
        innerList: list.view
        header: ColumnLayout {
            width: sheet.width - 16
            spacing: 0
            Item {
                Layout.fillWidth: true
                implicitHeight: 48
                AppText {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.listState.t("collections.record_chats.title")
                    textStyle: Theme.typography.titleMedium
                    weight: Font.DemiBold
                }
                RecordChatsConversationChip {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: list.listState.hasChats
                    value: root.showAll
                    texts: list.listState
                    onChanged: value => root.showAll = value
                }
                TapHandler { onTapped: sheetState.toggle() }
            }
            RecordChatsFindBar {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                visible: root.showAll && list.listState.hasChats
                navigator: navigator
                texts: list.listState
            }
        }
        RecordChatsList {
            id: list
            anchors.fill: parent
            scope: root.scope
            recordUid: root.recordId
            showAll: root.showAll
            navigator: navigator
            bottomSpace: root.keyboardInset
        }
    }
}
