import QtQuick
import Pellum.Ui

// A contact's phone numbers and e-mail addresses as copyable rows; "No phone numbers or
// emails" without any. Framed: the rows in a rounded box with dividers between them.
Item {
    id: root
    // Maps of "value" and "phone".
    property var rows: []
    property bool framed: false
    property string noDetailsText
    property var copyHandler: null
    property string copyLabel: ""

    implicitHeight: rows.length === 0 ? none.implicitHeight + 14 : frame.height

    AppText {
        id: none
        objectName: "contactNoDetails"
        visible: root.rows.length === 0
        y: 7
        width: root.width
        text: root.noDetailsText
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
    SmoothRect {
        id: frame
        visible: root.rows.length > 0
        width: root.width
        height: list.implicitHeight
        radius: 14
        smoothing: 0.6
        color: root.framed ? Theme.colors.surfaceContainerLow : "transparent"
        Column {
            id: list
            x: root.framed ? 12 : 0
            width: parent.width - 2 * x
            Repeater {
                model: root.rows
                delegate: Column {
                    required property var modelData
                    required property int index
                    width: list.width
                    Rectangle {
                        visible: root.framed && index > 0
                        width: parent.width
                        height: 1 / Screen.devicePixelRatio
                        color: Theme.withAlpha(Theme.colors.outlineVariant, 128)
                    }
                    ContactInfoRow {
                        objectName: "contactInfoRow"
                        width: parent.width
                        phone: modelData.phone
                        value: modelData.value
                        copyHandler: root.copyHandler
                        copyLabel: root.copyLabel
                    }
                }
            }
        }
    }
}
