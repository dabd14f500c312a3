import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// Who has seen one message, latest reader first, the next page read as the list nears its
// end. Bounded by `maxHeight` (as tall as its rows up to it); unbounded (-1) it fills its
// parent. "Not yet seen" once the first page brought nobody.
Item {
    id: root

    required property string roomId
    required property string eventId
    //! The most height the list may take; -1 for none.
    property real maxHeight: -1

    readonly property MessageInfoController controller: info
    readonly property bool showsList: info.count > 0 || info.isLoadingPage
    implicitWidth: 360
    implicitHeight: showsList ? (maxHeight >= 0 ? Math.min(maxHeight, list.contentHeight + 8) : list.contentHeight + 8)
                              : empty.implicitHeight + 48

    MessageInfoController {
        id: info
        roomId: root.roomId
        eventId: root.eventId
    }
    Component.onCompleted: info.start()

    AppListView {
        id: list
        objectName: "seenByList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        visible: root.showsList
        clip: true
        model: info
        delegate: MessageInfoMemberTile { width: list.width }
        footer: Item {
            width: list.width
            height: info.isLoadingPage ? 52 : 0
            visible: info.isLoadingPage
            AppCircularProgress { anchors.centerIn: parent; size: 20 }
        }
        onContentYChanged: info.scrolled(contentY - originY, Math.max(0, contentHeight - height), height)
    }
    AppText {
        id: empty
        objectName: "seenByEmpty"
        visible: !root.showsList
        anchors.centerIn: parent
        text: ChatTexts.t("chat.not_yet_seen")
        textStyle: Theme.typography.bodyMedium
    }
}
