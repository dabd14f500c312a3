import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Chat

// One page of a chat set-up flow: a header (back, title, close), the body in a scroll
// view, and a footer of a footnote and up to three buttons. Actions are
// { label, onPressed, loading, icon }; one without onPressed is disabled.
Item {
    id: root

    property string title
    property var onBack: null
    property var onClose: null
    property string footnote
    property var textAction: null
    property var primaryAction: null
    property var secondaryAction: null
    property bool centered: false
    default property alias body: bodyColumn.data

    readonly property bool hasHeader: title !== "" || typeof onBack === "function" || typeof onClose === "function"
    readonly property bool hasFooter: footnote !== "" || textAction !== null || primaryAction !== null
                                      || secondaryAction !== null

    implicitHeight: header.implicitHeight + bodyColumn.implicitHeight + footer.implicitHeight + 48

    RowLayout {
        id: header
        objectName: "chatConfigHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        visible: root.hasHeader
        height: root.hasHeader ? 40 : 16
        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            AppIconButton {
                label: ChatTexts.t("common.back")
                anchors.centerIn: parent
                visible: typeof root.onBack === "function"
                icon: "arrow_back"
                pressHandler: root.onBack
            }
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: root.title
            textStyle: Theme.typography.titleMediumEmphasized
        }
        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            AppIconButton {
                label: ChatTexts.t("common.close")
                objectName: "chatConfigClose"
                anchors.centerIn: parent
                visible: typeof root.onClose === "function"
                icon: "close"
                pressHandler: root.onClose
            }
        }
    }

    Flickable {
        id: scroll
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: footer.top; margins: 8 }
        contentHeight: bodyColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: bodyColumn
            x: 16
            width: scroll.width - 32
            y: root.centered ? Math.max(0, (scroll.height - implicitHeight) / 2) : 0
            spacing: 12
        }
    }

    ColumnLayout {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 24 }
        visible: root.hasFooter
        spacing: 8
        AppText {
            Layout.fillWidth: true
            visible: root.footnote !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.footnote
            color: Theme.colors.onSurfaceVariant
            textStyle: Theme.typography.bodySmall
        }
        AppButton {
            objectName: "chatConfigTextAction"
            Layout.alignment: Qt.AlignHCenter
            visible: root.textAction !== null
            type: AppButton.Text
            text: root.textAction ? root.textAction.label : ""
            pressHandler: root.textAction ? root.textAction.onPressed || null : null
        }
        AppButton {
            objectName: "chatConfigPrimary"
            Layout.fillWidth: true
            visible: root.primaryAction !== null
            isFullWidth: true
            spacing: AppButton.Spacious
            text: root.primaryAction ? root.primaryAction.label : ""
            icon: root.primaryAction && root.primaryAction.icon ? root.primaryAction.icon : ""
            isLoading: root.primaryAction ? !!root.primaryAction.loading : false
            pressHandler: root.primaryAction ? root.primaryAction.onPressed || null : null
        }
        AppButton {
            objectName: "chatConfigSecondary"
            Layout.fillWidth: true
            visible: root.secondaryAction !== null
            isFullWidth: true
            type: AppButton.Secondary
            spacing: AppButton.Spacious
            backgroundColor: Theme.colors.primaryContainer
            buttonTextColor: Theme.colors.onPrimaryContainer
            text: root.secondaryAction ? root.secondaryAction.label : ""
            isLoading: root.secondaryAction ? !!root.secondaryAction.loading : false
            pressHandler: root.secondaryAction ? root.secondaryAction.onPressed || null : null
        }
    }
}
