import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The domains a web-address field accepts: one row per domain, built once from the
// field. The list is saved when a row is deleted and when no row's input has the focus
// any more; typing alone saves nothing.
ColumnLayout {
    id: root

    required property var page
    spacing: 6

    ListModel { id: rows }
    Component.onCompleted: {
        const domains = root.page.domains
        for (let i = 0; i < domains.length; ++i)
            rows.append({ domain: domains[i] })
    }
    function texts() {
        const out = []
        for (let i = 0; i < rows.count; ++i)
            out.push(rows.get(i).domain)
        return out
    }
    function save() { root.page.setDomains(root.texts()) }
    function focusMoved() {
        Qt.callLater(function () {
            for (let i = 0; i < repeater.count; ++i) {
                const row = repeater.itemAt(i)
                if (row && row.focused)
                    return
            }
            root.save()
        })
    }

    RowLayout {
        Layout.fillWidth: true
        AppText { Layout.fillWidth: true; text: "Allowed domains"; textStyle: Theme.typography.labelMedium }
        AppIconButton {
            objectName: "addDomainButton"
            icon: "add"
            label: "Add domain"
            pressHandler: function () { rows.append({ domain: "" }) }
        }
    }
    Rectangle {
        objectName: "allDomainsAllowed"
        Layout.fillWidth: true
        visible: rows.count === 0
        implicitHeight: 40
        radius: 8
        color: Theme.colors.surfaceContainer
        AppText {
            anchors.centerIn: parent
            text: "All domains are allowed"
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }
    Repeater {
        id: repeater
        model: rows
        delegate: RowLayout {
            id: row
            required property int index
            required property string domain
            readonly property bool focused: domainInput.activeFocus
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: domainInput
                objectName: "domainInput_" + row.index
                Layout.fillWidth: true
                placeholderText: "example.com"
                text: row.domain
                font: Theme.typography.bodyMedium.font
                onTextEdited: rows.setProperty(row.index, "domain", text)
                onActiveFocusChanged: if (!activeFocus) root.focusMoved()
            }
            AppIconButton {
                objectName: "deleteDomainButton_" + row.index
                icon: "delete"
                label: "Delete domain"
                pressHandler: function () { rows.remove(row.index); root.save() }
            }
        }
    }
}
