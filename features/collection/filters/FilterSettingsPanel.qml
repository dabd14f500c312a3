import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The filter steps of the settings panel on their own: a header with the back button and
// the step's title, then the list of filters or one filter's configuration, over a
// FilterSettingsPanelState made for `host` and `scope`.
Item {
    id: root

    property var host: null
    property var scope: null
    readonly property alias steps: panel

    signal closed()

    function t(key) { return root.host ? root.host.t(key) : key }

    FilterSettingsPanelState {
        id: panel
        host: root.host
        scope: root.scope
        onClosed: root.closed()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            AppIconButton {
                label: root.t("common.back")
                objectName: "filterPanelBack"
                icon: "arrow_back"
                pressHandler: function () { panel.back() }
            }
            AppText {
                Layout.fillWidth: true
                text: panel.onList ? root.t("collections.settings_menu.filter")
                                   : (panel.configPage && panel.configPage.isExisting
                                      ? panel.configPage.fieldName : root.t("collections.add_filter"))
                textStyle: Theme.typography.titleMedium
                elide: Text.ElideRight
            }
        }
        Loader {
            objectName: "filterStep"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: panel.onList ? listStep : configStep
        }
    }

    Component {
        id: listStep
        FilterPage { page: panel.listPage; t: root.t }
    }
    Component {
        id: configStep
        FilterConfigPage { page: panel.configPage; t: root.t }
    }
}
