import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The collection list while the collection service starts: four placeholder cards.
Flickable {
    contentHeight: column.implicitHeight
    clip: true
    ColumnLayout {
        id: column
        width: parent.width
        spacing: Theme.spaceL
        Repeater {
            model: 4
            AppSkeleton {
                Layout.fillWidth: true
                Layout.preferredHeight: 104
                borderRadius: Theme.radiusL
            }
        }
    }
}
