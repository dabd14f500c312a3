import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The chat list: the header with the new-chat and search actions, the start-error card,
// the encryption banner, the cards of linked accounts that are busy or disconnected, and
// the rooms in fixed 78-high rows drawn from what the controller has read. On the narrow
// shell a pull past the top of the list reveals the chat search.
Item {
    id: root

    required property ChatListController controller
    property string selectedRoomId
    property bool narrow: Responsive.isMobile
    //! The encryption banner, placed below the start-error card by the chat home.
    property Component encryptionBanner: null
    //! The shell's menu button, shown in the header on the narrow shell.
    property Component menuButton: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "chatListHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 4

            Loader {
                active: root.narrow && root.menuButton !== null
                sourceComponent: root.menuButton
            }
            AppText {
                Layout.fillWidth: true
                visible: root.narrow
                text: ChatTexts.t("nav.chats")
                textStyle: Theme.typography.titleLarge
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item {
                Layout.fillWidth: true
                visible: !root.narrow
            }
            AppIconButton {
                objectName: "newChatButton"
                icon: "add_comment"
                tooltip: ChatTexts.t("chat.new_chat")
                pressHandler: () => root.controller.openContactPicker()
            }
            AppIconButton {
                objectName: "searchButton"
                icon: "search"
                tooltip: ChatTexts.t("search.title")
                pressHandler: () => root.controller.openSearch(false)
            }
        }

        AppInfoCard {
            objectName: "startErrorCard"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: root.controller.hasError
            tone: "warning"
            title: ChatTexts.t("chat.init_error_title")
            description: ChatTexts.t("chat.init_error_description")
            titleStyle: Theme.typography.bodyMediumEmphasized
            descriptionStyle: Theme.typography.bodySmall
            leading: Component {
                AppIcon { name: "error_outline"; size: 16; color: Theme.colors.error }
            }
        }

        Loader {
            Layout.fillWidth: true
            active: root.encryptionBanner !== null
            sourceComponent: root.encryptionBanner
        }

        Repeater {
            model: root.controller.networkCards
            delegate: ChatNetworkCardView {
                required property var modelData
                objectName: "networkCard"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.bottomMargin: 8
                card: modelData
                onActivated: root.controller.openNetworkOnboarding()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppText {
                objectName: "chatListEmpty"
                anchors.centerIn: parent
                visible: root.controller.initialized && root.controller.length === 0
                text: ChatTexts.t(root.controller.emptyTextKey)
                textStyle: Theme.typography.bodyLarge
                color: Theme.colors.onSurfaceVariant
            }

            PullToRevealSearch {
                id: pull
                anchors.fill: parent
                list: rooms
                enabled: root.narrow
                onReveal: root.controller.openSearch(true)
            }

            AppListView {
                id: rooms
                objectName: "chatListView"
                Accessible.role: Accessible.List
                Accessible.name: ChatTexts.t("nav.chats")
                width: parent.width
                height: parent.height
                y: root.narrow ? pull.pull : 0
                visible: root.controller.length > 0
                clip: true
                model: root.controller
                // On the narrow shell the list stops at its top and the pull moves it instead.
                boundsMovement: root.narrow ? Flickable.StopAtBounds : Flickable.FollowBoundsBehavior
                boundsBehavior: root.narrow ? Flickable.DragOverBounds : Flickable.StopAtBounds
                reuseItems: true
                delegate: ChatRoomTile {
                    width: ListView.view.width
                    isSelected: root.selectedRoomId.length > 0 && root.selectedRoomId === roomId
                    onTapped: id => root.controller.openRoom(id)
                }

                property bool restored: false
                function report() {
                    root.controller.reportScroll(contentY - originY, height)
                }
                onContentYChanged: {
                    if (restored)
                        root.controller.scrollOffset = contentY - originY
                    report()
                }
                // After the layout, on the next turn of the event loop (the list may be gone).
                function reportHeight() {
                    Qt.callLater(() => {
                        if (root && root.controller)
                            root.controller.reportViewportHeight(rooms.height)
                    })
                }
                onHeightChanged: reportHeight()
                property bool completed: false
                onCountChanged: if (completed) restore()
                // The view places itself at its top as it completes; the offset goes on after.
                Component.onCompleted: {
                    completed = true
                    reportHeight()
                    Qt.callLater(() => {
                        if (rooms)
                            rooms.restore()
                    })
                }
                // The offset is the controller's, so it survives the list being built again
                // in another layout of the chat home.
                function restore() {
                    if (restored || count === 0)
                        return
                    restored = true
                    contentY = originY + root.controller.scrollOffset
                    report()
                }
            }
        }
    }
}
