import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// An option of a question: its mark, its title with the recommended label beside it, and
// its detail below. Without a press handler it is inert but drawn at full strength.
Rectangle {
    id: root

    property string title
    property string detail
    property bool multi: false
    property bool selected: false
    property bool recommended: false
    //! The text shown beside a recommended title.
    property string recommendedText
    property bool accent: false
    property var pressHandler: null

    readonly property bool tappable: typeof pressHandler === "function"
    readonly property color accentColor: accent ? Theme.colors.tertiary : Theme.colors.primary

    function activate() {
        if (root.tappable)
            root.pressHandler()
    }

    implicitHeight: content.implicitHeight + 2 * Theme.spaceS
    radius: 10
    color: selected ? Qt.tint(Theme.colors.surface, Theme.withAlpha(accentColor, 20)) : Theme.colors.surface
    border.width: 1
    border.color: selected ? Theme.withAlpha(accentColor, 128) : Theme.colors.outlineVariant
    // Read as it shows: the option, the recommendation, its detail.
    Accessible.role: multi ? Accessible.CheckBox : Accessible.RadioButton
    Accessible.name: [title, recommended ? recommendedText : "", detail].filter((part) => part.length > 0).join(", ")
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: activate()

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.spaceS
        spacing: Theme.spaceS
        VarnelAskMark {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            multi: root.multi
            selected: root.selected
            accent: root.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spaceXS
                AppText {
                    objectName: "varnelAskOptionTitle"
                    Layout.fillWidth: true
                    Accessible.ignored: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: root.title
                    weight: Font.Medium
                }
                AppText {
                    objectName: "varnelAskOptionRecommended"
                    visible: root.recommended
                    Accessible.ignored: true
                    textFormat: Text.PlainText
                    text: root.recommendedText
                    textStyle: Theme.typography.labelSmall
                    weight: Font.Bold
                    color: Theme.colors.primary
                }
            }
            AppText {
                objectName: "varnelAskOptionDetail"
                Layout.fillWidth: true
                visible: root.detail.length > 0
                Accessible.ignored: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.detail
                textStyle: Theme.typography.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tappable
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activate()
    }
}
