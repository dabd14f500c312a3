import QtQuick
import Pellum.Ui
import Pellum.Features.Collection

// The collection screen's search: an icon that opens a field, the field with a close
// control, its width moving between 32 and the open width over 220 ms while it is on
// screen.
Item {
    id: root
    objectName: "collectionSearch"

    property var bars: null
    property var host: null
    function t(key) { return root.host ? root.host.t(key) : key }

    implicitWidth: root.bars ? root.bars.searchWidth : 32
    implicitHeight: 32
    width: implicitWidth
    height: 32
    OnScreen { id: onScreen }
    Behavior on implicitWidth { enabled: onScreen.shown; NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

    AppIconButton {
        label: root.t("common.search")
        objectName: "collectionSearchOpen"
        visible: !root.bars || !root.bars.searchOpen
        anchors.centerIn: parent
        icon: "search"
        size: 14
        pressHandler: function () { root.bars.openSearch() }
    }
    CollectionTextField {
        id: field
        objectName: "collectionSearchField"
        visible: !!root.bars && root.bars.searchOpen
        anchors.fill: parent
        text: root.bars ? root.bars.searchText : ""
        hintText: root.t("search.title")
        leadingIcon: "search"
        trailingIcon: "close"
        trailingLabel: root.t("a11y.clear_search")
        trailingAction: function () { root.bars.closeSearchControl() }
        onChanged: function (text) { if (root.bars && root.bars.searchText !== text) root.bars.editSearch(text) }
        onVisibleChanged: if (visible && root.bars && root.bars.searchText.length === 0) field.focusField()
    }
    Connections {
        target: root.bars
        function onFocusSearch() { field.focusField() }
    }
}
