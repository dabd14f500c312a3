import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant

// One found record as a compact row: its title, its first values side by side (what does not
// fit is cut off) and, for a reviewed record with a chat open beside the assistant, its send
// control. Tapping the row opens the record.
Item {
    id: root

    //! The row as a results card or a matches page gives it ("uid", "title", "reviewed", "values").
    required property var row
    //! What holds the record, for its send control.
    property var card: null
    property var send: null
    property var t: function (key) { return key }
    readonly property bool rightToLeft: LayoutMirroring.enabled
    signal tapped()

    objectName: "recordSearchRow"
    implicitHeight: content.implicitHeight + 20
    Accessible.role: Accessible.Button
    Accessible.name: root.row.title
    Accessible.onPressAction: root.tapped()

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    RecordSendButton {
        id: sendControl
        record: root.row
        card: root.card
        send: root.send
        t: root.t
        x: root.rightToLeft ? 4 : parent.width - width - 4
        anchors.verticalCenter: parent.verticalCenter
    }
    ColumnLayout {
        id: content
        x: root.rightToLeft ? 4 + sendControl.width + (sendControl.offered ? 12 : 0) : 12
        y: 10
        width: parent.width - 16 - sendControl.width - (sendControl.offered ? 12 : 0)
        spacing: 4
        AppText {
            Layout.fillWidth: true
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: root.row.title
            textStyle: Theme.typography.bodyMediumEmphasized
        }
        Item {
            visible: root.row.values.length > 0
            Layout.fillWidth: true
            implicitHeight: valuesRow.implicitHeight
            clip: true
            Row {
                id: valuesRow
                spacing: 12
                Repeater {
                    model: root.row.values
                    AppText {
                        required property string modelData
                        objectName: "recordSearchValue"
                        textFormat: Text.PlainText
                        text: modelData
                        textStyle: Theme.typography.bodyMedium
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
        }
    }
}
