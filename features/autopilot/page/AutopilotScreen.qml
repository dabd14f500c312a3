import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// The route "/home/autopilot": in the narrow shell a header with the menu button and the
// title, then the page body. The body is made anew when the tab or the entry point of the
// route changes; a new collection alone keeps it.
Item {
    id: root

    property AutopilotHost host: null
    property string tab
    property string entry
    property string collection
    property bool narrowShell: false
    //! The tabs' contents (see AutopilotSection.tabs).
    property Component tabs: null
    //! The narrow shell's menu button action.
    property var openMenu: null
    //! The page's current body, for the views and tests that reach into it.
    readonly property Item section: body.item

    function t(key) { return root.host ? root.host.t(key) : key }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "autopilotNarrowHeader"
            visible: root.narrowShell
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            Layout.preferredHeight: 56
            spacing: 4
            AppIconButton {
                icon: "menu"
                tooltip: root.t("nav.autopilot")
                pressHandler: root.openMenu
            }
            AppText {
                Layout.fillWidth: true
                text: root.t("nav.autopilot")
                textStyle: Theme.typography.titleLarge
                elide: Text.ElideRight
            }
        }

        Loader {
            id: body
            objectName: "autopilotBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            property string key: root.tab + "\u0001" + root.entry
            onKeyChanged: {
                active = false
                active = true
            }
            sourceComponent: AutopilotSection {
                host: root.host
                initialTab: root.tab
                entryPoint: root.entry
                collection: root.collection
                narrowShell: root.narrowShell
                shown: root.visible
                tabs: root.tabs
            }
        }
    }
}
