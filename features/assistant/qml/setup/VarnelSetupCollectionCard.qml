import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Autopilot

// How one collection of a set-up reads and keeps updated, for the parts its card holds:
// framed in a change step with its name and keep switch on top, or bare inside a plan's
// entry. Every choice goes to `edits` under `stepKey` at once; the card shows what the
// set-up holds after it.
Item {
    id: root
    //! The card as the set-up's state gives it: uid, name, framed, showKeep, keeps, note,
    //! sections.
    property var card: ({})
    property string stepKey
    //! Takes the choices: setKeep, choose, pickChats and setMedia, each by key and uid.
    property var edits: null
    //! Called with the chip the chat picker opens at.
    property var anchorPicker: null

    objectName: "varnelSetupCollectionCard"
    implicitWidth: card.framed ? frame.implicitWidth : plain.implicitWidth
    implicitHeight: card.framed ? frame.implicitHeight : plain.implicitHeight

    function pickAt(item, rule) {
        if (typeof root.anchorPicker === "function")
            root.anchorPicker(item)
        if (root.edits)
            root.edits.pickChats(root.stepKey, root.card.uid, rule)
    }

    VarnelSetupFrame {
        id: frame
        width: root.width
        visible: !!root.card.framed
        Loader {
            Layout.fillWidth: true
            sourceComponent: root.card.framed ? content : null
        }
    }
    Loader {
        id: plain
        width: root.width
        visible: !root.card.framed
        sourceComponent: root.card.framed ? null : content
    }

    Component {
        id: content
        ColumnLayout {
            spacing: root.card.framed ? 10 : 12
            ColumnLayout {
                Layout.fillWidth: true
                visible: !!root.card.framed
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AppText {
                        objectName: "varnelSetupCardName"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        text: root.card.name || ""
                        textStyle: Theme.typography.bodyMedium
                        weight: Font.DemiBold
                    }
                    SettingsSwitch {
                        objectName: "varnelSetupKeepSwitch"
                        visible: !!root.card.showKeep
                        value: !!root.card.keeps
                        changeHandler: function (on) { if (root.edits) root.edits.setKeep(root.stepKey, root.card.uid, on) }
                    }
                }
                AppText {
                    objectName: "varnelSetupCardNote"
                    Layout.fillWidth: true
                    visible: (root.card.note || "").length > 0
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: root.card.note || ""
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
            AppText {
                Layout.fillWidth: true
                visible: !root.card.framed && (root.card.note || "").length > 0
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: root.card.note || ""
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            Repeater {
                model: root.card.sections || []
                ColumnLayout {
                    id: section
                    required property var modelData
                    objectName: "varnelSetupPart_" + modelData.part
                    Layout.fillWidth: true
                    spacing: 6
                    VarnelSectionLabel {
                        Layout.fillWidth: true
                        visible: !!section.modelData.fromLabel
                        text: section.modelData.fromLabel || ""
                    }
                    AppText {
                        objectName: "varnelSetupFromNote"
                        Layout.fillWidth: true
                        visible: !!section.modelData.fromNote
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: section.modelData.fromNote || ""
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onSurfaceVariant
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        Repeater {
                            model: section.modelData.chips || []
                            Loader {
                                id: chipHolder
                                required property var modelData
                                sourceComponent: modelData.kind === "picked" ? pickedChip : menuChip
                                Component {
                                    id: menuChip
                                    VarnelSetupMenuChip {
                                        chip: chipHolder.modelData
                                        onChosen: function (value) {
                                            if (chipHolder.modelData.id === "rule" && (value === "selected" || value === "except"))
                                                root.pickAt(this, value)
                                            else if (root.edits)
                                                root.edits.choose(root.stepKey, root.card.uid, chipHolder.modelData.id, value)
                                        }
                                    }
                                }
                                Component {
                                    id: pickedChip
                                    AutopilotPickedChip {
                                        id: picked
                                        objectName: "varnelSetupPickedChip"
                                        rooms: chipHolder.modelData.rooms || []
                                        label: chipHolder.modelData.label || ""
                                        fillColor: Theme.colors.tertiaryContainer
                                        contentColor: Theme.colors.onTertiaryContainer
                                        action: function () { root.pickAt(picked, chipHolder.modelData.rule) }
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: section.modelData.toggles || []
                            VarnelSetupToggleChip {
                                required property var modelData
                                objectName: "varnelSetupToggle_" + modelData.kind
                                label: modelData.label
                                ownIcon: modelData.icon
                                on: modelData.on
                                onToggled: function (on) {
                                    if (root.edits)
                                        root.edits.setMedia(root.stepKey, root.card.uid, modelData.kind, on)
                                }
                            }
                        }
                    }
                    AppText {
                        objectName: "varnelSetupCost"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: section.modelData.caution || section.modelData.cost || ""
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.tertiary
                    }
                }
            }
        }
    }
}
