import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// One field of a pending change: its label, the value the change was drafted against and
// the proposed value (editable), a control to drop the field, and, when the record's value
// moved on since, that value in the error colour. Narrow: label, values and the stale
// line under each other; otherwise the label in a 120-wide column beside them.
GridLayout {
    id: root

    required property var row
    required property var bannerState
    required property var viewState
    property bool narrow: false
    property bool onlyRow: false
    readonly property bool mirrored: root.LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft
    function t(key) { return root.viewState.t(key) }

    objectName: "changeRow_" + (row ? row.fieldUid : "")
    columns: narrow ? 1 : 2
    columnSpacing: 12
    rowSpacing: 4

    RowLayout {
        Layout.preferredWidth: root.narrow ? -1 : 120
        Layout.maximumWidth: root.narrow ? Number.POSITIVE_INFINITY : 120
        Layout.alignment: Qt.AlignTop
        spacing: 4
        AppIcon { name: root.row ? root.row.icon : ""; size: 14; color: Theme.colors.outline }
        AppText {
            Layout.fillWidth: true
            text: root.row ? root.row.label : ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.outline
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            // Text fields: the old text struck through above the new one.
            ColumnLayout {
                visible: !!root.row && root.row.isText
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    objectName: "changeOldText"
                    visible: !!root.row && !root.row.before.empty && root.row.before.text.trim().length > 0
                    Layout.fillWidth: true
                    text: root.row ? root.row.before.text : ""
                    font.strikeout: true
                    color: Theme.colors.outline
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Loader {
                    Layout.fillWidth: true
                    active: !!root.row && root.row.isText
                    sourceComponent: proposedValue
                }
            }
            // Other kinds: old → new on one line.
            RowLayout {
                visible: !!root.row && !root.row.isText
                Layout.fillWidth: true
                spacing: 6
                Loader {
                    id: oldValue
                    objectName: "changeOldValue"
                    Layout.maximumWidth: parent.width * 0.45
                    opacity: 0.6
                    active: !!root.row && !root.row.isText
                    property var cell: root.row ? root.row.before : null
                    sourceComponent: readOnlyValue
                }
                AppIcon {
                    objectName: "changeArrow"
                    name: root.mirrored ? "arrow_back" : "arrow_forward"
                    size: 14
                    color: Theme.colors.outline
                }
                Loader {
                    Layout.fillWidth: true
                    active: !!root.row && !root.row.isText
                    sourceComponent: proposedValue
                }
            }

            // The drop control, or why the last field cannot be dropped.
            Item {
                objectName: "changeLastField"
                visible: root.onlyRow
                Layout.alignment: Qt.AlignTop
                implicitWidth: 22
                implicitHeight: 22
                opacity: 0.35
                AppIcon { anchors.centerIn: parent; name: "close"; size: 12; color: Theme.colors.outline }
                TapHandler { onTapped: lastFieldTip.visible = true }
                ToolTip { id: lastFieldTip; text: root.t("collections.review.update.last_field"); timeout: 3000 }
                // Read as what it says: why this field cannot be dropped.
                Accessible.role: Accessible.Button
                Accessible.name: root.t("collections.review.update.reject")
                Accessible.description: lastFieldTip.text
                Accessible.onPressAction: lastFieldTip.visible = true
            }
            AppIconButton {
                objectName: "changeDrop"
                visible: !root.onlyRow
                Layout.alignment: Qt.AlignTop
                icon: "close"
                buttonSize: 22
                size: 12
                color: Theme.colors.outline
                tooltip: root.t("collections.review.update.reject")
                pressHandler: function () { root.bannerState.drop(root.row.fieldUid) }
            }
        }

        Flow {
            objectName: "changeNow"
            visible: !!root.row && root.row.stale
            Layout.fillWidth: true
            spacing: 4
            AppText {
                text: root.t("collections.review.update.now")
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.error
            }
            Loader {
                property var cell: root.row ? root.row.current : null
                active: !!root.row && root.row.stale
                sourceComponent: readOnlyValue
            }
        }
    }

    // A value as it stands, or the empty mark in italics.
    Component {
        id: readOnlyValue
        Item {
            implicitWidth: cell && !cell.empty ? shown.implicitWidth : emptyMark.implicitWidth
            implicitHeight: cell && !cell.empty ? shown.implicitHeight : emptyMark.implicitHeight
            property var cell: parent ? parent.cell : null
            FieldWidgets {
                id: shown
                visible: !!parent.cell && !parent.cell.empty
                width: parent.width
                editor: parent.cell ? parent.cell.editor : 0
                text: parent.cell ? parent.cell.text : ""
                checked: parent.cell ? parent.cell.checked : false
                empty: parent.cell ? parent.cell.empty : true
                maxLines: 1
                t: function (key) { return root.t(key) }
            }
            AppText {
                id: emptyMark
                visible: !parent.cell || parent.cell.empty
                text: root.t("collections.review.update.empty")
                font.italic: true
                color: Theme.colors.outline
            }
        }
    }
    // The proposed value in the field's own editor; an edit becomes the change's value.
    Component {
        id: proposedValue
        Loader {
            readonly property var editorState: { root.bannerState.editorsRevision; return root.bannerState.editorFor(root.row.fieldUid) }
            sourceComponent: root.row.isText ? textEditor : root.row.proposed.editor === 3 /* checkbox */ ? checkboxEditor : kindEditor
            Component {
                id: textEditor
                TextWidget {
                    objectName: "changeTextEditor"
                    editorState: parent ? parent.editorState : null
                    showAll: true
                    emptyText: root.t("common.empty")
                }
            }
            Component {
                id: checkboxEditor
                Item {
                    implicitWidth: 20
                    implicitHeight: 20
                    CheckboxWidget { width: 20; height: 20; editor: parent.parent ? parent.parent.editorState : null }
                }
            }
            Component {
                id: kindEditor
                FieldWidgets {
                    editor: root.row.proposed.editor
                    text: root.row.proposed.text
                    empty: root.row.proposed.empty
                    maxLines: 0
                    showAll: true
                    editorState: parent ? parent.editorState : null
                    t: function (key) { return root.t(key) }
                    emptyText: root.t("common.empty")
                    clearText: root.t("common.clear")
                    okText: root.t("common.ok")
                }
            }
        }
    }
}
