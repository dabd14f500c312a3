import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui

// A proposed change of a collection: its title and state, a summary, and when open the
// reason, the new description beside the old, every added, updated and removed field with
// its kind, tags and option chips and what it does to the records, and the new primary
// field. A proposed plan uses the same card, always open: each planned collection a
// numbered entry that opens to its rule, fields and set-up step.
Rectangle {
    id: card
    //! The transcript row the card shows (its kind, text, state, lines and details).
    required property var row
    //! The plan and change cards' state, which opens and folds a change.
    property var cards: null
    //! Takes the changes of the planned collections' set-up cards, by the plan's key.
    property var setupSteps: null
    //! Called with the chip a set-up card's chat picker opens at.
    property var anchorPicker: null

    objectName: card.row.kind === "plan" ? "assistantPlanCard" : "assistantEditCard"
    color: Theme.colors.surfaceContainerLow
    border.color: card.row.state === "failed" ? Theme.colors.error : Theme.colors.outlineVariant
    radius: Theme.radiusS
    implicitHeight: editContent.implicitHeight + 2 * Theme.spaceM
    // Opening or folding a change or an entry eases to its new size.
    Behavior on implicitHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
    clip: true
    opacity: card.row.state === "rejected" || card.row.state === "changesRequested" ? 0.7 : 1

    // The content keeps its own height while the card eases to it: were it anchored to the
    // card, each step of the easing would lay the content out again, rows that a change of
    // the plan let go included, and the layout could reach a row already destroyed.
    ColumnLayout {
        id: editContent
        x: Theme.spaceM
        y: Theme.spaceM
        width: parent.width - 2 * Theme.spaceM
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceS
            AppText {
                objectName: "assistantEditTitle"
                Layout.fillWidth: card.row.kind !== "edit"
                Layout.maximumWidth: card.row.kind === "edit" ? implicitWidth : -1
                wrapMode: card.row.kind === "edit" ? Text.NoWrap : Text.Wrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: card.row.text
                textStyle: Theme.typography.bodyMediumEmphasized
                color: card.row.kind === "edit" ? Theme.colors.primary : Theme.colors.onSurface
            }
            // A change's summary stands beside its title.
            AppText {
                objectName: "assistantEditSummary"
                visible: card.row.kind === "edit"
                Layout.fillWidth: true
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: card.row.lines.length > 0 ? card.row.lines[0] : ""
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            MouseArea {
                objectName: "assistantEditToggle"
                visible: card.row.kind === "edit"
                Layout.preferredHeight: 24
                Layout.preferredWidth: 24
                cursorShape: Qt.PointingHandCursor
                onClicked: card.cards.toggleEdit(card.row.itemId)
                Accessible.role: Accessible.Button
                Accessible.name: card.row.transcript ? card.row.transcript.t(card.row.expanded ? "a11y.collapse" : "a11y.expand") : ""
                Accessible.onPressAction: card.cards.toggleEdit(card.row.itemId)
                AppIcon {
                    anchors.centerIn: parent
                    name: card.row.expanded ? "expand_less" : "expand_more"
                }
            }
        }
        // The status line: a spinner while it is applied, else the icon of how it ended.
        RowLayout {
            visible: card.row.answer !== ""
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            Spinner {
                visible: card.row.state === "applying"
                implicitWidth: 16
                implicitHeight: 16
            }
            AppIcon {
                visible: name.length > 0
                size: 16
                name: card.row.state === "failed" ? "error"
                      : card.row.state === "rejected" ? "cancel"
                      : card.row.state === "changesRequested" ? "edit" : ""
                color: card.row.state === "failed" ? Theme.colors.error : Theme.colors.onSurfaceVariant
            }
            AppText {
                objectName: "assistantEditState"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: card.row.answer
                textStyle: Theme.typography.labelSmall
                color: card.row.state === "failed" ? Theme.colors.error : Theme.colors.onSurfaceVariant
            }
        }
        AppText {
            visible: card.row.kind !== "edit" && !card.row.expanded && card.row.lines.length > 0 && card.row.lines[0] !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: card.row.lines.length > 0 ? card.row.lines[0] : ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        Repeater {
            model: card.row.expanded ? card.row.details : []
            Loader {
                id: detailLoader
                required property var modelData
                Layout.fillWidth: true
                Layout.topMargin: modelData.kind === "heading" || modelData.kind === "setup" || modelData.kind === "entry"
                                  || modelData.kind === "section" ? Theme.spaceS : 0
                Layout.leftMargin: modelData.kind === "note" || modelData.kind === "warning" ? Theme.spaceM : 0
                sourceComponent: modelData.kind === "setup" ? setupChoices
                               : modelData.kind === "entry" ? entryHeader
                               : modelData.kind === "section" ? sectionLabel
                               : modelData.kind === "field" || modelData.kind === "change" || modelData.kind === "removed"
                                 ? fieldRow
                               : modelData.kind === "newText" ? newText
                               : detailText

                Component {
                    id: sectionLabel
                    ColumnLayout {
                        spacing: 0
                        Item {
                            visible: !!detailLoader.modelData.divider
                            Layout.fillWidth: true
                            implicitHeight: 17
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: 1 / Screen.devicePixelRatio
                                color: Theme.colors.outlineVariant
                            }
                        }
                        VarnelSectionLabel {
                            Layout.fillWidth: true
                            text: detailLoader.modelData.text
                        }
                    }
                }
                Component {
                    id: fieldRow
                    VarnelFieldRow {
                        entry: detailLoader.modelData
                        onToggleOld: function (key) { card.cards.toggleOld(key) }
                    }
                }
                Component {
                    id: newText
                    VarnelNewText {
                        entry: detailLoader.modelData
                        textStyle: Theme.typography.bodyMedium
                        color: Theme.colors.onSurface
                        onToggle: function (key) { card.cards.toggleOld(key) }
                    }
                }

                // A planned collection's numbered header: the whole width opens or folds it.
                Component {
                    id: entryHeader
                    Item {
                        objectName: "assistantPlanEntry"
                        implicitHeight: entryRow.implicitHeight + 4
                        Accessible.role: Accessible.Button
                        Accessible.name: detailLoader.modelData.text
                        Accessible.onPressAction: toggle()
                        function toggle() {
                            card.cards.toggleEntry(detailLoader.modelData.planId, detailLoader.modelData.uid,
                                                   detailLoader.modelData.latest)
                        }
                        RowLayout {
                            id: entryRow
                            y: 2
                            width: parent.width
                            spacing: Theme.spaceXS
                            AppText {
                                objectName: "assistantPlanEntryTitle"
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                                text: detailLoader.modelData.text
                                weight: Font.DemiBold
                                color: Theme.colors.primary
                            }
                            VarnelConfigTag {
                                objectName: "assistantPlanEntryUpdated"
                                visible: detailLoader.modelData.updated !== ""
                                label: detailLoader.modelData.updated
                                accent: true
                            }
                            AppText {
                                textFormat: Text.PlainText
                                text: detailLoader.modelData.count
                                textStyle: Theme.typography.labelSmall
                                color: Theme.colors.onSurfaceVariant
                            }
                            AppText {
                                visible: !detailLoader.modelData.expanded
                                textFormat: Text.PlainText
                                text: detailLoader.modelData.openLabel
                                textStyle: Theme.typography.labelSmall
                                color: Theme.colors.onSurfaceVariant
                            }
                            AppIcon {
                                size: 14
                                name: detailLoader.modelData.expanded ? "expand_less" : "expand_more"
                                color: Theme.colors.onSurfaceVariant
                            }
                        }
                        MouseArea {
                            id: entryTap
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: parent.toggle()
                        }
                    }
                }

                // A line, under the icon of its field's kind when it names a field.
                Component {
                    id: detailText
                    RowLayout {
                        spacing: Theme.spaceXS
                        AppIcon {
                            objectName: "assistantPlanFieldIcon"
                            visible: !!detailLoader.modelData.icon
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 2
                            size: 14
                            name: detailLoader.modelData.icon || ""
                            color: Theme.colors.onSurfaceVariant
                        }
                        AppText {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: detailLoader.modelData.text
                            textStyle: detailLoader.modelData.kind === "heading" ? Theme.typography.labelSmall
                                       : detailLoader.modelData.kind === "line" || detailLoader.modelData.kind === "reason"
                                         ? Theme.typography.bodyMedium
                                       : Theme.typography.bodySmall
                            color: detailLoader.modelData.kind === "warning" ? Theme.colors.error
                                   : detailLoader.modelData.kind === "line" || detailLoader.modelData.kind === "reason"
                                     ? Theme.colors.onSurface
                                   : Theme.colors.onSurfaceVariant
                        }
                    }
                }

                // A planned collection's files and chats, which the user may change
                // until the plan is decided; a decided plan's show dimmed and take no taps.
                Component {
                    id: setupChoices
                    ColumnLayout {
                        id: setupColumn
                        // The cards below have a `card` of their own.
                        readonly property var steps: card.setupSteps
                        readonly property var anchorPicker: card.anchorPicker
                        spacing: 10
                        opacity: detailLoader.modelData.editable ? 1 : 0.6
                        enabled: !!detailLoader.modelData.editable
                        Repeater {
                            model: [{ part: "files", title: detailLoader.modelData.filesTitle, card: detailLoader.modelData.files },
                                    { part: "chats", title: detailLoader.modelData.chatsTitle, card: detailLoader.modelData.chats }]
                            ColumnLayout {
                                id: setupPart
                                required property var modelData
                                objectName: "assistantPlanSetup_" + detailLoader.modelData.name + "_" + modelData.part
                                Layout.fillWidth: true
                                spacing: 10
                                Rectangle {
                                    Layout.fillWidth: true
                                    implicitHeight: 0.5
                                    color: Theme.colors.outlineVariant
                                }
                                VarnelSectionLabel {
                                    Layout.fillWidth: true
                                    text: setupPart.modelData.title
                                }
                                VarnelSetupCollectionCard {
                                    Layout.fillWidth: true
                                    card: setupPart.modelData.card
                                    stepKey: detailLoader.modelData.key
                                    edits: setupColumn.steps
                                    anchorPicker: setupColumn.anchorPicker
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
