import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// Which fields the current layout shows, and the order of the schema fields: a schema
// field's row moves by dragging its handle.
Item {
    id: root
    objectName: "settingsPage_visibility"

    property var host: null
    property var scope: null
    readonly property alias state: page
    readonly property real rowHeight: 40

    VisibilityPageState {
        id: page
        host: root.host
        scope: root.scope
    }

    Flickable {
        anchors.fill: parent
        contentHeight: rows.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: !rows.dragging
        Column {
            id: rows
            property bool dragging: false
            x: 12
            y: 12
            width: parent.width - 24
            Repeater {
                model: page.rows
                delegate: Item {
                    id: entry
                    required property var modelData
                    required property int index
                    width: rows.width
                    height: root.rowHeight
                    z: handleDrag.active ? 2 : 0
                    SettingsListItem {
                        objectName: "visibilityRow_" + entry.modelData.key
                        width: parent.width
                        height: parent.height
                        y: handleDrag.active ? handleDrag.translation.y : 0
                        insets: 6
                        muted: entry.modelData.editable && !entry.modelData.canChange
                        leadingIcon: entry.modelData.icon
                        titleText: entry.modelData.label
                        dragHandle: Component {
                            AppIcon {
                                objectName: "visibilityHandle"
                                name: "drag_indicator"
                                size: 12
                                color: entry.modelData.draggable ? Theme.colors.onSurfaceVariant : Theme.colors.outlineVariant
                                DragHandler {
                                    id: dragProbe
                                    enabled: entry.modelData.draggable
                                    target: null
                                    yAxis.enabled: true
                                    xAxis.enabled: false
                                    onActiveChanged: {
                                        handleDrag.active = active
                                        rows.dragging = active
                                        if (!active)
                                            page.move(entry.index, entry.index + Math.round(handleDrag.translation.y / root.rowHeight))
                                    }
                                    onTranslationChanged: handleDrag.translation = translation
                                }
                            }
                        }
                        trailing: Component {
                            AppCheckbox {
                                objectName: "visibilityCheck_" + entry.modelData.key
                                value: entry.modelData.checked
                                enabled: entry.modelData.canChange
                                onChangeRequested: next => page.toggle(entry.modelData.key, next === true)
                            }
                        }
                    }
                    QtObject {
                        id: handleDrag
                        property bool active: false
                        property point translation: Qt.point(0, 0)
                    }
                }
            }
        }
    }
}
