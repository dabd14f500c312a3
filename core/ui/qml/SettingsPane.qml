import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The pane of one settings section: a scrolling column, its children 16 apart, under an
// optional header (the title when `showTitle` is set, the subtitle below it in the muted
// colour, and the action at the end). With no title shown, no subtitle and no action there
// is no header row.
Flickable {
    id: root

    property string title
    property string subtitle
    //! A button (or any item) at the end of the header row.
    property Component action: null
    property bool showTitle: true
    property real inset: 24
    //! Each side's own inset, where a narrow screen wants less than `inset`.
    property real leftPadding: inset
    property real rightPadding: inset
    property real topPadding: inset
    property real bottomPadding: inset
    //! The column holding the header and the children, for views that scroll to one of them.
    readonly property Item contentColumn: column
    default property alias content: body.data
    readonly property bool hasHeader: showTitle || subtitle.length > 0 || action !== null

    objectName: "settingsPane"
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + topPadding + bottomPadding
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        x: root.leftPadding
        y: root.topPadding
        width: Math.max(0, root.width - root.leftPadding - root.rightPadding)
        spacing: 16

        RowLayout {
            objectName: "settingsPaneHeader"
            visible: root.hasHeader
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                visible: root.showTitle || root.subtitle.length > 0
                Layout.fillWidth: true
                spacing: 4
                AppText {
                    objectName: "settingsPaneTitle"
                    visible: root.showTitle
                    Layout.fillWidth: true
                    text: root.title
                    textStyle: Theme.typography.titleLargeEmphasized
                    elide: Text.ElideRight
                }
                AppText {
                    visible: root.subtitle.length > 0
                    Layout.fillWidth: true
                    text: root.subtitle
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            Item {
                visible: !root.showTitle && root.subtitle.length === 0
                Layout.fillWidth: true
            }
            Loader {
                active: root.action !== null
                visible: active
                sourceComponent: root.action
            }
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 16
        }
    }
}
