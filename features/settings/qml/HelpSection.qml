import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// Help and support: one card saying where to turn until the help content is there.
SettingsPane {
    id: root

    property SettingsController controller: null
    property bool embedded: false

    function t(key) { return controller ? controller.t(key) : key }

    objectName: "helpSection"
    title: t("settings.help.title")
    subtitle: t("settings.help.subtitle")
    showTitle: !embedded

    SettingsCard {
        AppText {
            objectName: "helpComingSoon"
            Layout.fillWidth: true
            text: root.t("settings.help.coming_soon")
            color: Theme.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
}
