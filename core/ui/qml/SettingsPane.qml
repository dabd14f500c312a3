import QtQuick
import Pellum.Ui

// A settings page's pane: its title above its children, scrolled vertically as a whole.
// A screen whose header already shows the title hides it here.
Flickable {
    id: root

    property string title
    property bool showTitle: true
    property real leftPadding: 24
    property real rightPadding: 24
    property real topPadding: 24
    property real bottomPadding: 24
    property real spacing: 16
    //! The column holding the children, for views that scroll to one of them.
    readonly property Item contentColumn: column
    default property alias content: column.data

    contentWidth: width
    contentHeight: column.implicitHeight + topPadding + bottomPadding
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: root.leftPadding
        y: root.topPadding
        width: Math.max(0, root.width - root.leftPadding - root.rightPadding)
        spacing: root.spacing

        AppText {
            objectName: "settingsPaneTitle"
            visible: root.showTitle && root.title.length > 0
            width: parent.width
            text: root.title
            textStyle: Theme.typography.headlineSmall
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
    }
}
