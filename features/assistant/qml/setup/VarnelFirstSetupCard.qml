import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The first set-up of new collections, in one frame: which of them keep updated, whether
// their new records wait for a check, and how far back the first read goes with what that
// comes to; a thin divider before every section but the first.
VarnelSetupFrame {
    id: root
    //! { sections: [{ kind, label, body, chips | options | pills, reach, cost }] }
    property var card: ({})
    property string stepKey
    //! Takes the choices: setKeep, setAutoAcceptAll and setFirstCatchUp, each by key.
    property var edits: null

    objectName: "varnelFirstSetupCard"
    spacing: 0
    Repeater {
        model: root.card.sections || []
        ColumnLayout {
            id: section
            required property var modelData
            required property int index
            objectName: "varnelFirstSetup_" + modelData.kind
            Layout.fillWidth: true
            spacing: 0
            Item {
                visible: section.index > 0
                Layout.fillWidth: true
                implicitHeight: 33
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1 / Screen.devicePixelRatio
                    color: Theme.colors.outlineVariant
                }
            }
            VarnelSectionLabel {
                Layout.fillWidth: true
                text: section.modelData.label
            }
            AppText {
                objectName: "varnelFirstSetupBody"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: !!section.modelData.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: section.modelData.body || ""
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 10
                visible: section.modelData.kind === "keep"
                spacing: 6
                Repeater {
                    model: section.modelData.chips || []
                    VarnelSetupToggleChip {
                        required property var modelData
                        objectName: "varnelFirstSetupKeep_" + modelData.uid
                        label: modelData.label
                        on: modelData.on
                        onToggled: function (on) { if (root.edits) root.edits.setKeep(root.stepKey, modelData.uid, on) }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                visible: section.modelData.kind === "records"
                spacing: 8
                Repeater {
                    model: section.modelData.options || []
                    VarnelAskOptionRow {
                        required property var modelData
                        objectName: "varnelFirstSetupRecords_" + (modelData.value ? "auto" : "check")
                        Layout.fillWidth: true
                        title: modelData.title
                        detail: modelData.detail
                        selected: modelData.selected
                        accent: true
                        pressHandler: function () { if (root.edits) root.edits.setAutoAcceptAll(root.stepKey, modelData.value) }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                visible: section.modelData.kind === "farBack"
                spacing: 10
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: section.modelData.pills || []
                        VarnelChoicePill {
                            required property var modelData
                            objectName: "varnelFirstSetupFarBack_" + modelData.value
                            label: modelData.label
                            selected: modelData.selected
                            pressHandler: function () { if (root.edits) root.edits.setFirstCatchUp(root.stepKey, modelData.value) }
                        }
                    }
                }
                AppText {
                    objectName: "varnelFirstSetupReach"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: section.modelData.reach || ""
                    textStyle: Theme.typography.bodySmall
                }
                AppText {
                    objectName: "varnelFirstSetupCost"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: section.modelData.cost || ""
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.tertiary
                }
            }
        }
    }
}
