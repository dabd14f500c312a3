import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// What the AI reads for this collection, saved at once, and the autopilot footer that
// leads to the autopilot screen on this collection.
Item {
    id: root
    objectName: "settingsPage_aiAutopilot"

    property var host: null
    //! The autopilot's host, for the footer's mascot.
    property var autopilotHost: null
    property var scope: null
    property var closePanel: null
    readonly property alias state: page

    function t(key) { return root.host ? root.host.t(key) : key }

    AiAutopilotPageState {
        id: page
        host: root.host
        scope: root.scope
        onCloseRequested: if (typeof root.closePanel === "function") root.closePanel()
    }
    Component.onCompleted: Qt.callLater(function () { page.opened() })

    Flickable {
        anchors.fill: parent
        visible: page.hasCollection
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            y: 12
            width: parent.width
            spacing: 8
            AiReadsSection {
                Layout.fillWidth: true
                t: root.t
                readsImages: page.readsImages
                readsVoice: page.readsVoice
                readsDocuments: page.readsDocuments
                changeMedium: page.saving ? null : function (medium) { page.toggle(medium) }
                learnMoreOpened: function () { page.learnMoreOpened() }
                placement: function (anchor, width, rtl) { return page.belowAnchor(anchor, width, rtl) }
            }
            CollectionDivider { Layout.fillWidth: true }
            SettingsListItem {
                objectName: "autopilotFooter"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                leading: Component {
                    SettingsAutopilotIcon { autopilotHost: root.autopilotHost; collection: root.scope ? root.scope.collectionUid : ""; on: page.autopilotOn }
                }
                titleText: root.t("collections.autopilot.label")
                trailingText: root.t(page.footerKey)
                showChevron: true
                onTap: function () { page.openAutopilot() }
            }
        }
    }
}
