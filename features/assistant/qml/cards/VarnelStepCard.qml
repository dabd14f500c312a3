import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// A question that is one step of a short sequence: the steps' chips (done before the
// current one), the title, a note, the option rows given as its children, and a button
// row with an optional skip and one primary pill.
Rectangle {
    id: root

    //! The chips of the sequence: [{ label }] with `currentStep` the index of this one;
    //! none without a sequence.
    property var steps: []
    property int currentStep: -1
    property string title
    property string note
    property string skipLabel
    property var skipHandler: null
    property string primaryLabel
    property var primaryHandler: null
    property bool busy: false
    //! Names of the buttons, for finding them.
    property string skipName: "varnelStepCardSkip"
    property string primaryName: "varnelStepCardPrimary"
    default property alias rows: rowsColumn.data

    Layout.maximumWidth: 500
    Layout.alignment: Qt.AlignLeft
    implicitWidth: 500
    implicitHeight: content.implicitHeight + 2 * Theme.spaceM
    radius: 16
    color: Theme.colors.surfaceContainer

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.spaceM
        spacing: Theme.spaceS

        Flow {
            objectName: "varnelStepCardChips"
            Layout.fillWidth: true
            spacing: Theme.spaceXS
            visible: (root.steps || []).length > 0
            Repeater {
                model: root.steps || []
                VarnelStepChip {
                    required property var modelData
                    required property int index
                    objectName: "varnelStepChip" + index
                    label: modelData.label || ""
                    current: index === root.currentStep
                    done: index < root.currentStep
                }
            }
        }
        AppText {
            objectName: "assistantCardTitle"
            Layout.fillWidth: true
            Accessible.ignored: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.title
            textStyle: Theme.typography.titleMedium
            weight: Font.Bold
        }
        AppText {
            objectName: "varnelStepCardNote"
            Layout.fillWidth: true
            visible: root.note.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.note
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            id: rowsColumn
            Layout.fillWidth: true
            spacing: Theme.spaceXS
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceS
            AppButton {
                objectName: root.skipName
                visible: root.skipLabel.length > 0
                type: AppButton.Text
                text: root.skipLabel
                pressHandler: root.skipHandler
            }
            Item { Layout.fillWidth: true }
            VarnelChoicePill {
                objectName: root.primaryName
                primary: true
                label: root.primaryLabel
                busy: root.busy
                pressHandler: root.primaryHandler
            }
        }
    }
}
