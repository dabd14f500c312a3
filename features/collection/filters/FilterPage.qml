import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.Collection

// The list of the open collection's active filters over its `page` (a FilterPageState):
// the add row, the hint once every field is filtered, a divider and one row per filter
// with its field's glyph, name and description. A collection without filters goes
// straight to a new filter after the first frame.
Item {
    id: root

    property var page: null
    property var t: function (key) { return key }

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 16

    Component.onCompleted: Qt.callLater(function () {
        if (!!root.page && root.visible)
            root.page.firstFrameDrawn()
    })

    component Row_: Item {
        id: row
        property string icon
        //! The unreviewed pseudo-field: the unreviewed glyph in place of the icon.
        property bool unreviewed: false
        property string title
        property string subtitle
        property bool chevron: false
        property var action: null
        function activate() { if (row.action) row.action() }
        Layout.fillWidth: true
        implicitHeight: subtitle.length > 0 ? 56 : 44
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: rowMouse.containsMouse ? Theme.withAlpha(Theme.colors.onSurface, 12) : "transparent"
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            spacing: 12
            AppIcon { visible: !row.unreviewed; name: row.icon; size: 20; color: Theme.colors.onSurfaceVariant }
            UnreviewedIcon { visible: row.unreviewed; size: 20 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    Layout.fillWidth: true
                    text: row.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    visible: row.subtitle.length > 0
                    Layout.fillWidth: true
                    text: row.subtitle
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            AppIcon {
                visible: row.chevron
                name: "chevron_right"
                size: 20
                color: Theme.colors.onSurfaceVariant
            }
        }
        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: row.action !== null
            cursorShape: row.action !== null ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: row.activate()
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 0

        Row_ {
            objectName: "addFilterRow"
            icon: "add"
            title: root.t("collections.add_filter")
            action: function () { root.page.addFilter() }
        }
        Row_ {
            objectName: "allFieldsFilteredHint"
            visible: !!root.page && root.page.showHint
            icon: "info"
            title: root.t("collections.all_fields_filtered")
        }
        CollectionDivider { Layout.fillWidth: true }
        AppListView {
            objectName: "activeFilterList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: contentHeight
            clip: true
            model: !!root.page ? root.page.rows : []
            delegate: Row_ {
                required property int index
                required property var modelData
                objectName: "filterRow" + index
                width: ListView.view.width
                icon: modelData.icon
                unreviewed: modelData.unreviewed
                title: modelData.name
                subtitle: modelData.description
                chevron: true
                action: function () { root.page.openFilter(index) }
            }
        }
    }
}
