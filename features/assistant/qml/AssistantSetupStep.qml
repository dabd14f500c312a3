import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// A planned collection's set-up step on its plan's card: which chats it reads, how far back
// its first read goes, which files it looks inside and whether it is kept updated; the user
// may change them until the plan is decided.
ColumnLayout {
    id: setupBox
    objectName: "assistantPlanSetup"
    //! The entry of the planned collection: its choices as lists of {label, value, selected}.
    property var entry: ({})
    //! The set-up state that takes the changes.
    property var setup: null
    spacing: Theme.spaceXS
    Repeater {
        model: [
            { title: setupBox.entry.chatsTitle, choices: setupBox.entry.chats, part: "chats", many: false },
            { title: setupBox.entry.readsTitle, choices: setupBox.entry.reads, part: "reads", many: false },
            { title: setupBox.entry.filesTitle, choices: setupBox.entry.files, part: "files", many: true },
            { title: setupBox.entry.keepTitle, choices: [{ label: setupBox.entry.keepLabel, value: "keep", selected: setupBox.entry.keep }],
              part: "keep", many: true }
        ]
        ColumnLayout {
            id: setupPart
            required property var modelData
            Layout.fillWidth: true
            spacing: 2
            AppText {
                visible: setupPart.modelData.part !== "keep"
                textFormat: Text.PlainText
                text: setupPart.modelData.title
                textStyle: Theme.typography.labelSmall
                color: Theme.colors.onSurfaceVariant
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceXS
                Repeater {
                    model: setupPart.modelData.choices
                    AppChip {
                        id: setupChip
                        required property var modelData
                        objectName: "assistantPlanSetup_" + setupBox.entry.name + "_" + setupPart.modelData.part + "_" + setupChip.modelData.value
                        type: setupPart.modelData.many ? "filter" : "choice"
                        label: setupChip.modelData.label
                        selected: setupChip.modelData.selected
                        enabled: setupBox.entry.editable && setupChip.modelData.value !== ""
                        selectHandler: function(on) {
                            const part = setupPart.modelData.part
                            if (part === "chats")
                                setupBox.setup.setPlanChats(setupBox.entry.planId, setupBox.entry.uid, setupChip.modelData.value)
                            else if (part === "reads")
                                setupBox.setup.setPlanFirstRead(setupBox.entry.planId, setupBox.entry.uid, setupChip.modelData.value)
                            else if (part === "files")
                                setupBox.setup.setPlanFiles(setupBox.entry.planId, setupBox.entry.uid, setupChip.modelData.value, on)
                            else
                                setupBox.setup.setPlanKeep(setupBox.entry.planId, setupBox.entry.uid, on)
                        }
                    }
                }
            }
        }
    }
}
