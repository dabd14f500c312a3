import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The add-filter popover's content over its `picker` (a FilterFieldPickerState): a search
// over the collection's free filterable fields and their list, or the hint when none is
// left; once a field is chosen, the compact page of its new filter.
Item {
    id: root

    property var picker: null
    property var t: function (key) { return key }

    implicitWidth: 320
    implicitHeight: picker !== null && picker.page !== null ? configPage.implicitHeight : listColumn.implicitHeight + 24

    FilterConfigPage {
        id: configPage
        objectName: "pickerConfigPage"
        visible: !!root.picker && root.picker.page !== null
        width: parent.width
        height: implicitHeight
        page: !!root.picker ? root.picker.page : null
        t: root.t
    }

    ColumnLayout {
        id: listColumn
        visible: !configPage.visible
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        CollectionTextField {
            objectName: "fieldSearch"
            Layout.fillWidth: true
            leadingIcon: "search"
            hintText: root.t("collections.filter_config.filter_by")
            autofocus: true
            Component.onCompleted: text = root.picker ? root.picker.query : ""
            onChanged: (value) => root.picker.setQuery(value)
        }
        AppListView {
            objectName: "fieldList"
            visible: !!root.picker && root.picker.hasCandidates
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 280)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: !!root.picker ? root.picker.shownFields : []
            // A field to filter by: a button named by the field, a Tab stop that Enter or
            // Space chooses.
            delegate: Item {
                id: fieldRow
                required property int index
                required property var modelData
                objectName: "fieldRow" + index
                width: ListView.view.width
                height: 40
                function activate() { root.picker.chooseField(fieldRow.index) }
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Accessible.focusable: true
                Accessible.onPressAction: activate()
                Keys.onReturnPressed: activate()
                Keys.onEnterPressed: activate()
                Keys.onSpacePressed: activate()
                FocusRing { offset: -2; cornerRadius: 8 }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: fieldMouse.containsMouse ? Theme.withAlpha(Theme.colors.onSurface, 12) : "transparent"
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10
                    AppIcon { name: fieldRow.modelData.icon; size: 18; color: Theme.colors.onSurfaceVariant }
                    AppText {
                        Layout.fillWidth: true
                        Accessible.ignored: true
                        text: fieldRow.modelData.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                MouseArea {
                    id: fieldMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: fieldRow.activate()
                }
            }
        }
        AppText {
            objectName: "allFieldsFiltered"
            visible: !!root.picker && !root.picker.hasCandidates
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: root.t("collections.all_fields_filtered")
            color: Theme.colors.onSurfaceVariant
        }
    }
}
