import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// Pages of the open collection and the page size; drawn once there are 25 records.
Item {
    id: root

    property var scope: null
    property var host: null
    function t(key) { return root.host ? root.host.t(key, "") : key }
    property bool mobile: false

    PaginationState {
        id: pages
        scope: root.scope
        mobile: root.mobile
    }

    visible: pages.shown
    implicitHeight: visible ? bar.implicitHeight + (mobile ? 12 : 16) : 0

    RowLayout {
        id: bar
        anchors.left: parent.left
        anchors.leftMargin: root.mobile ? 12 : 16
        anchors.verticalCenter: parent.verticalCenter
        anchors.horizontalCenter: root.mobile ? parent.horizontalCenter : undefined
        spacing: 16

        ComboBox {
            objectName: "pageSizeChooser"
            visible: !root.mobile
            model: pages.pageSizes
            currentIndex: pages.pageSizes.indexOf(pages.pageSize)
            onActivated: function (index) { pages.choosePageSize(pages.pageSizes[index]) }
            implicitWidth: 88
        }
        RowLayout {
            spacing: 4
            AppIconButton {
                label: root.t("a11y.previous_page")
                objectName: "previousPage"
                icon: root.LayoutMirroring.enabled ? "chevron_right" : "chevron_left"
                disabled: !pages.canGoBack
                pressHandler: function () { pages.choose(pages.currentPage - 1) }
            }
            // The page buttons stand in a Row of their own, never as the layout's children:
            // they come and go with the count, and Qt 6.4's layouts can size a row the
            // Repeater has just freed when the model changes during a layout pass.
            Row {
                spacing: 4
                Repeater {
                    model: pages.items
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        readonly property bool gap: modelData === 0
                        readonly property bool current: modelData === pages.currentPage
                        objectName: gap ? "pageGap" : "page" + modelData
                        function activate() {
                            if (!current)
                                pages.choose(gap ? pages.jumpTarget(index) : modelData)
                        }
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        implicitWidth: label.implicitWidth + 16
                        implicitHeight: label.implicitHeight + 8
                        radius: 8
                        color: current ? Theme.colors.primaryContainer : "transparent"
                        AppText {
                            id: label
                            anchors.centerIn: parent
                            text: parent.gap ? "…" : String(parent.modelData)
                            color: parent.current ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                            weight: parent.current ? 600 : -1
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !parent.current
                            cursorShape: Qt.PointingHandCursor
                            onClicked: parent.activate()
                        }
                    }
                }
            }
            AppIconButton {
                label: root.t("a11y.next_page")
                objectName: "nextPage"
                icon: root.LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
                disabled: !pages.canGoOn
                pressHandler: function () { pages.choose(pages.currentPage + 1) }
            }
        }
    }
}
