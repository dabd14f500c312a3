import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Assistant
import Pellum.Features.Collection

// One found record as a compact row: its cover when the rows keep room for covers, its title,
// its first values side by side (what does not fit is cut off) and, for a reviewed record,
// its send control. Tapping the row opens the record.
Item {
    id: root

    //! The row as a results card or a matches page gives it ("uid", "title", "reviewed", "values").
    required property var row
    //! What holds the record, for its send control.
    property var card: null
    property var send: null
    //! The share picker the send control opens.
    property var picker: null
    //! Whether the rows keep room for covers (some shown record has one); the row's "cover"
    //! is then drawn, or its placeholder.
    property bool covered: false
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
        picker: root.picker
        t: root.t
        x: root.rightToLeft ? 4 : parent.width - width - 4
        anchors.verticalCenter: parent.verticalCenter
    }
    RecordCover {
        id: cover
        objectName: "recordSearchCover"
        visible: root.covered
        width: visible ? 36 : 0
        height: 36
        x: root.rightToLeft ? parent.width - 12 - width : 12
        anchors.verticalCenter: parent.verticalCenter
        cover: root.row.cover
        iconSize: 16
        radius: 8
    }
    ColumnLayout {
        id: content
        readonly property real coverRoom: root.covered ? cover.width + 12 : 0
        x: root.rightToLeft ? 4 + sendControl.width + (sendControl.offered ? 12 : 0) : 12 + coverRoom
        y: 10
        width: parent.width - 16 - coverRoom - sendControl.width - (sendControl.offered ? 12 : 0)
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
