import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// One field of the record view: icon and label in a 140-wide column beside the value, or
// above it in the compact layout; the value is the field's editor, the chats pills or a
// read-only built-in field.
GridLayout {
    id: root

    required property var viewState
    required property string rowKey
    property bool compact: false
    property bool chatsClickable: false
    readonly property var row: { root.viewState.revision; return root.viewState.row(root.rowKey) }

    objectName: "recordFieldRow_" + rowKey
    columns: compact ? 1 : 2
    columnSpacing: Theme.spaceL
    rowSpacing: Theme.spaceS

    RowLayout {
        Layout.preferredWidth: root.compact ? -1 : 140
        Layout.maximumWidth: root.compact ? Number.POSITIVE_INFINITY : 140
        Layout.alignment: Qt.AlignTop | Qt.AlignLeft
        Layout.topMargin: root.compact ? 0 : 2
        spacing: Theme.spaceS
        AppIcon { name: root.row ? root.row.icon : ""; size: 14; color: Theme.colors.outline }
        AppText {
            Layout.fillWidth: true
            text: root.row ? root.row.label : ""
            textStyle: Theme.typography.labelMedium
            color: Theme.colors.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
            HoverHandler { id: labelHover }
            ToolTip.visible: labelHover.hovered && truncated
            ToolTip.text: text
        }
    }

    Loader {
        id: value
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop | Qt.AlignLeft
        sourceComponent: !root.row ? null
            : root.row.kind === "chats" ? pills
            : root.row.kind === "system" ? system
            : root.row.cell.editor === 0 /* text */ ? textEditor
            : root.row.cell.editor === 3 /* checkbox */ ? checkbox
            : root.kindEditor !== null ? kindEditorView
            : display
    }
    // The editor state of the field's own kind (number, price, date, the selects and
    // persons), made once per field by the view.
    readonly property QtObject kindEditor: root.row && root.row.kind !== "chats" && root.row.kind !== "system"
        && root.row.cell.editor !== 0 && root.row.cell.editor !== 3 ? root.viewState.fieldEditor(root.rowKey) : null

    Component {
        id: textEditor
        TextWidget {
            editorState: root.viewState.textEditor(root.rowKey)
            showAll: true
            emptyText: root.viewState.t("common.empty")
        }
    }
    Component {
        id: checkbox
        Item {
            implicitWidth: 20
            implicitHeight: 20
            CheckboxWidget {
                width: 20
                height: 20
                editor: root.viewState.checkboxEditor(root.rowKey)
            }
        }
    }
    Component {
        id: kindEditorView
        FieldWidgets {
            editor: root.row.cell.editor
            text: root.row.cell.text
            empty: root.row.cell.empty
            maxLines: 0
            showAll: true
            editorState: root.kindEditor
            t: function (key) { return root.viewState.t(key) }
            emptyText: root.viewState.t("common.empty")
            clearText: root.viewState.t("common.clear")
            okText: root.viewState.t("common.ok")
        }
    }
    Component {
        id: display
        AppText {
            text: root.row.cell.empty ? root.viewState.t("common.empty") : root.row.cell.text
            color: root.row.cell.empty ? Theme.colors.onSurfaceVariant : Theme.colors.onSurface
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: system
        AppText {
            text: root.row.systemText
            color: root.row.muted ? Theme.colors.onSurfaceVariant : Theme.colors.onSurface
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: pills
        Flow {
            spacing: 4
            Repeater {
                model: [
                    { icon: "forum", text: root.row.roomsText, name: "recordChatsRooms" },
                    { icon: "chat_bubble", text: root.row.messagesText, name: "recordChatsMessages" }
                ]
                delegate: Rectangle {
                    required property var modelData
                    objectName: modelData.name
                    radius: height / 2
                    color: Theme.colors.surfaceContainerHigh
                    implicitWidth: pill.implicitWidth + 2 * Theme.spaceS
                    implicitHeight: pill.implicitHeight + Theme.spaceXS
                    RowLayout {
                        id: pill
                        anchors.centerIn: parent
                        spacing: Theme.spaceXS
                        AppIcon { name: modelData.icon; size: 12; color: Theme.colors.onSurfaceVariant }
                        AppText { text: modelData.text; textStyle: Theme.typography.labelSmall }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: root.chatsClickable
                        cursorShape: root.chatsClickable ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: root.viewState.openChats()
                    }
                    HoverHandler { id: pillHover }
                    ToolTip.visible: root.chatsClickable && pillHover.hovered
                    ToolTip.text: modelData.text
                }
            }
        }
    }
}
