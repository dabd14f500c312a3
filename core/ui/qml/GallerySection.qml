import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A heading with a hairline, for the gallery.
ColumnLayout {
    property string title

    Layout.fillWidth: true
    spacing: Theme.spaceXS

    AppText {
        text: parent.title
        textStyle: Theme.typography.titleMediumEmphasized
        color: Theme.colors.primary
    }
    AppDivider { Layout.fillWidth: true }
}
