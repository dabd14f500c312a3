import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The review strip of a draft record (`update` false) or of a pending AI change: the
// notice, an undo control once something was edited (`showUndo`), decline and accept;
// under it the AI notice and the body given as children (the change's rows). From an
// inner width of 360 the notice and the actions share one line; below, the actions go
// under the notice, at the end.
Rectangle {
    id: root
    objectName: "reviewActionBanner"

    property var host: null
    property bool update: false
    property string progressLabel: ""
    property bool showUndo: false
    property bool busy: false
    //! The width from which the notice and the actions share one line.
    readonly property real wideFrom: 360
    readonly property bool wide: strip.width - 2 * strip.padding >= root.wideFrom
    default property alias body: bodySlot.data
    function t(key) { return root.host ? root.host.t(key) : key }

    signal accept()
    signal decline(rect anchor)
    signal undo()

    implicitHeight: column.implicitHeight
    radius: 8
    clip: true
    color: Theme.colors.surfaceContainer

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Theme.withAlpha(Theme.colors.warning, 20)
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Rectangle {
            id: strip
            objectName: "reviewStrip"
            property real padding: 12
            Layout.fillWidth: true
            implicitHeight: grid.implicitHeight + 2 * padding
            color: Theme.colors.warningContainer

            GridLayout {
                id: grid
                objectName: "reviewStripGrid"
                anchors.fill: parent
                anchors.margins: strip.padding
                columns: root.wide ? 2 : 1
                rowSpacing: 8
                columnSpacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: 0
                    spacing: 8
                    Loader {
                        Layout.alignment: Qt.AlignTop
                        sourceComponent: root.update ? updateIcon : draftIcon
                    }
                    AppText {
                        objectName: "reviewNotice"
                        Layout.fillWidth: true
                        textFormat: Text.StyledText
                        text: "<b>" + root.t(root.update ? "collections.review.notice.update" : "collections.review.notice.draft")
                              + "</b> " + root.t("collections.review.notice.check")
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onWarningContainer
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                RowLayout {
                    objectName: "reviewActions"
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    spacing: 4
                    AppIconButton {
                        objectName: "reviewUndo"
                        visible: root.showUndo
                        icon: "undo"
                        buttonSize: 32
                        size: 16
                        color: Theme.colors.onWarningContainer
                        tooltip: root.t("collections.review.update.undo")
                        pressHandler: function () { root.undo() }
                    }
                    ReviewDecisionButtons {
                        host: root.host
                        progressLabel: root.progressLabel
                        busy: root.busy
                        onAccept: root.accept()
                        onDecline: anchor => root.decline(anchor)
                    }
                }
            }
        }
        AiMistakesNotice {
            host: root.host
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Layout.bottomMargin: bodySlot.children.length > 0 ? 0 : 8
        }
        Column {
            id: bodySlot
            Layout.fillWidth: true
            Layout.margins: children.length > 0 ? 12 : 0
        }
    }

    Component {
        id: draftIcon
        DraftIcon { size: 18; color: Theme.colors.onWarningContainer }
    }
    Component {
        id: updateIcon
        PendingChangeIcon { host: root.host; size: 18; color: Theme.colors.onWarningContainer }
    }
}
