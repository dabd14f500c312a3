import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Collection

// The place search and map: a search field with a dropdown of suggestions (or the current
// location entry), and, with `showMap`, a map of `mapHeight` whose tap picks a point.
// `picker` is a LocationPickerState this item owns unless `ownsPicker` is false.
Item {
    id: root

    required property var picker
    property var t: function (key) { return key }
    property bool showMap: true
    property real mapHeight: 200

    implicitHeight: field.height + (root.showMap ? 8 + root.mapHeight
                                                 : (root.picker.dropdownShown ? 8 + root.picker.dropdownHeight : 0))
    // False where the picker belongs to someone else (the filter page keeps its place search
    // across the views drawn over it, and ends it itself).
    property bool ownsPicker: true
    // The picker made for this item goes with it: no late answer reports to a closed editor.
    Component.onDestruction: if (root.ownsPicker && root.picker) root.picker.dispose()

    Connections {
        target: root.picker
        function onUnfocusRequested() { search.focus = false }
    }

    // A tap outside the field and the dropdown closes the dropdown.
    TapHandler {
        onTapped: root.picker.closeDropdown(search.activeFocus)
    }

    Rectangle {
        id: field
        width: parent.width
        height: 40
        radius: 8
        color: Theme.colors.surfaceContainerHighest
        border.width: search.activeFocus ? 2 : 1
        border.color: search.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
        AppIcon {
            id: leading
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            name: root.picker.editing ? "search" : "location_on"
            size: 18
            color: Theme.colors.onSurfaceVariant
        }
        TextField {
            id: search
            objectName: "locationSearch"
            anchors { left: leading.right; right: suffix.left; verticalCenter: parent.verticalCenter; leftMargin: 6; rightMargin: 4 }
            background: null
            placeholderText: root.t("collections.location_picker.search_hint")
            Accessible.name: placeholderText
            text: root.picker.searchText
            // Unfocused, a long address shows its start; the field follows the cursor only
            // while it is being typed in.
            autoScroll: activeFocus
            color: Theme.colors.onSurface
            onTextEdited: root.picker.textEdited(text)
            onActiveFocusChanged: if (activeFocus) root.picker.focusGained()
            TapHandler { onTapped: { search.forceActiveFocus(); root.picker.focusGained() } }
        }
        Item {
            id: suffix
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            // 0 none, 1 spinner, 2 clear, 3 remove the selection
            AppCircularProgress { anchors.centerIn: parent; size: 16; visible: root.picker.suffix === 1 }
            AppIconButton {
                objectName: "locationClear"
                anchors.centerIn: parent
                visible: root.picker.suffix === 2
                icon: "close"
                tooltip: root.t("common.clear")
                buttonSize: 28
                pressHandler: function () { root.picker.clearText() }
            }
            AppIconButton {
                objectName: "locationRemove"
                anchors.centerIn: parent
                visible: root.picker.suffix === 3
                icon: "remove"
                isCircle: true
                filled: true
                buttonSize: 24
                color: Theme.colors.onError
                backgroundColor: Theme.colors.error
                tooltip: root.t("collections.location_picker.remove_selection")
                pressHandler: function () { root.picker.removeSelection() }
            }
        }
    }

    Item {
        id: mapArea
        visible: root.showMap
        y: field.height + 8
        width: parent.width
        height: root.mapHeight
        onWidthChanged: root.picker.mapWidth = width
        Component.onCompleted: root.picker.mapWidth = width
        ClipSmoothRect {
            anchors.fill: parent
            radius: 12
            AppMapView {
                id: map
                objectName: "locationMap"
                anchors.fill: parent
                type: "dynamic"
                markers: root.picker.markers
                initialCenter: root.picker.mapCenter
                initialZoom: root.picker.mapZoom
                locationTapAction: function (point) { root.picker.mapTapped(point.lat, point.lng) }
            }
        }
        // A new selection centres the map on it.
        Connections {
            target: root.picker
            function onChanged() {
                if (root.picker.hasPoint && (Math.abs(map.map.centerLat - root.picker.latitude) > 1e-9
                                             || Math.abs(map.map.centerLng - root.picker.longitude) > 1e-9))
                    map.map.moveTo(root.picker.latitude, root.picker.longitude, root.picker.mapZoom)
            }
        }
    }

    Rectangle {
        id: dropdown
        objectName: "locationDropdown"
        visible: root.picker.dropdownShown
        y: field.height + 8
        width: parent.width
        height: root.showMap ? Math.min(root.picker.dropdownHeight, list.contentHeight + 16) : root.picker.dropdownHeight
        radius: 8
        color: Theme.colors.surfaceContainerLow
        border.width: root.showMap ? 0 : 1
        border.color: Theme.colors.outlineVariant
        z: 2
        TapHandler { }

        // 0 current location, 1 suggestions, 2 searching, 3 no results
        AppListView {
            id: list
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            visible: root.picker.entries === 1
            model: root.picker.suggestions
            // A place found: one button named by its title and subtitle, a Tab stop that Enter
            // or Space chooses.
            delegate: Item {
                id: suggestion
                required property int index
                required property var modelData
                objectName: "locationSuggestion" + index
                width: list.width
                height: modelData.subtitle !== "" ? 48 : 36
                function choose() { root.picker.chooseSuggestion(index) }
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)
                Accessible.role: Accessible.Button
                Accessible.name: [modelData.title, modelData.subtitle].filter((part) => part !== "").join(", ")
                Accessible.focusable: true
                Accessible.onPressAction: choose()
                Keys.onReturnPressed: choose()
                Keys.onSpacePressed: choose()
                FocusRing { offset: -2; cornerRadius: 6 }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    AppText {
                        width: parent.width
                        Accessible.ignored: true
                        text: modelData.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        width: parent.width
                        Accessible.ignored: true
                        visible: modelData.subtitle !== ""
                        text: modelData.subtitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.colors.onSurfaceVariant
                        textStyle: Theme.typography.bodySmall
                    }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: suggestion.choose() }
            }
        }
        Item {
            id: current
            objectName: "locationCurrent"
            visible: root.picker.entries === 0
            x: 12
            y: 12
            width: dropdown.width - 24
            height: 32
            activeFocusOnTab: visible
            Accessible.role: Accessible.Button
            Accessible.name: currentText.text
            Accessible.focusable: visible
            Accessible.onPressAction: root.picker.useCurrentLocation()
            Keys.onReturnPressed: root.picker.useCurrentLocation()
            Keys.onSpacePressed: root.picker.useCurrentLocation()
            Row {
                spacing: 8
                AppIcon { name: "my_location"; size: 18; color: Theme.colors.primary }
                AppText { id: currentText; Accessible.ignored: true; text: root.t("collections.location_picker.current_location") }
            }
            MouseArea { anchors.fill: parent; onClicked: root.picker.useCurrentLocation() }
            FocusRing { offset: 2; cornerRadius: 6 }
        }
        Row {
            visible: root.picker.entries === 2
            x: 12
            y: 12
            spacing: 8
            AppCircularProgress { size: 16 }
            AppText { text: root.t("collections.location_picker.searching") }
        }
        AppText {
            objectName: "locationNoResults"
            visible: root.picker.entries === 3
            x: 12
            y: 12
            text: root.t("collections.location_picker.no_results")
            color: Theme.colors.onSurfaceVariant
        }
    }
}
