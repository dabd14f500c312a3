import QtQuick
import Pellum.Ui

// The card of one contact inside a hover card: identity, a divider, then the phones and
// e-mails, or the contact form while the contact is edited in place (which pins the
// hover card). Workspace contacts carry an edit button at the top end.
Item {
    id: root
    // A ContactDetailsCardState; the card releases it when it goes away.
    property var cardState: null
    // The hover card's state, handed in by the anchor.
    property var handle: null
    property var t: function (key) { return key }

    implicitHeight: column.implicitHeight + 28
    implicitWidth: 300

    Component.onDestruction: if (cardState) cardState.dispose()

    Connections {
        target: root.cardState
        function onPinnedChanged(pinned) { if (root.handle) root.handle.setPinned(pinned) }
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28

        ContactIdentity {
            objectName: "contactCardIdentity"
            width: parent.width - (root.cardState && root.cardState.editable && !root.cardState.editing ? 30 : 0)
            name: root.cardState ? root.cardState.name : ""
            aiAdded: root.cardState !== null && root.cardState.aiAdded
            aiText: root.t("contact.added_by_ai")
            avatarSize: 40
        }
        Item { width: 1; height: 12 }
        Rectangle { width: parent.width; height: 1 / Screen.devicePixelRatio; color: Theme.withAlpha(Theme.colors.outlineVariant, 128) }
        Item { width: 1; height: 6 }
        ContactDetailsBody {
            objectName: "contactCardBody"
            visible: root.cardState !== null && !root.cardState.editing
            width: parent.width
            rows: root.cardState ? root.cardState.rows : []
            noDetailsText: root.t("contact.no_details")
            copyLabel: root.t("a11y.copy")
            copyHandler: function (value) { root.cardState.copy(value) }
        }
        Loader {
            id: editorLoader
            width: parent.width
            active: root.cardState !== null && root.cardState.editing
            sourceComponent: Component {
                ContactEditor {
                    objectName: "contactCardEditor"
                    width: editorLoader.width
                    form: root.cardState.makeForm()
                    t: root.t
                }
            }
        }
    }
    AppIconButton {
        label: root.t("common.edit")
        objectName: "contactCardEdit"
        visible: root.cardState !== null && root.cardState.editable && !root.cardState.editing
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 8
        buttonSize: 28
        icon: "edit"
        pressHandler: function () { root.cardState.setEditing(true) }
    }
}
