import QtQuick
import QtQuick.Layouts
import Pellum.Features.Assistant
import Pellum.Ui

// The messages attached to a sent message, above its bubble: a stack of compact cards (three
// and a count box from five on) that a click expands into a wrap of full cards with a show
// less control. Each full card fades and slides in after the one before it.
Item {
    id: root

    //! The cards (varnelAttachedCard), in attach order.
    required property var cards
    property var texts: null
    readonly property alias motion: motion

    objectName: "varnelAttachmentsGrid"
    implicitWidth: motion.showExpanded ? expandedView.implicitWidth : compactView.width
    implicitHeight: motion.showExpanded ? expandedView.implicitHeight : compactView.height
    Behavior on implicitWidth { enabled: Theme.animated; NumberAnimation { duration: 480; easing.type: Easing.InOutCubic } }
    Behavior on implicitHeight { enabled: Theme.animated; NumberAnimation { duration: 480; easing.type: Easing.InOutCubic } }
    clip: true

    VarnelAttachmentsGridState {
        id: motion
        count: root.cards ? root.cards.length : 0
    }

    // The stack: the first card on top, each next one under it and 24 further from the end.
    Item {
        id: compactView
        objectName: "varnelAttachmentsCompact"
        visible: !motion.showExpanded
        opacity: motion.compactOpacity
        anchors.top: parent.top
        anchors.right: parent.right
        width: motion.stripWidth
        height: 50

        Repeater {
            model: motion.shownCount
            VarnelAttachedEvents {
                required property int index
                objectName: "varnelAttachmentsStacked"
                z: motion.shownCount - index
                anchors.right: parent.right
                anchors.rightMargin: motion.cardEnd(index)
                anchors.verticalCenter: parent.verticalCenter
                height: parent.height
                card: root.cards[index]
                compact: true
            }
        }
        Rectangle {
            objectName: "varnelAttachmentsOverflow"
            visible: motion.overflow > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 4
            width: 60 - 8
            height: parent.height - 8
            radius: Theme.radiusS
            color: Theme.colors.surfaceContainerHigh
            AppText {
                objectName: "varnelAttachmentsOverflowCount"
                anchors.centerIn: parent
                text: "+" + motion.overflow
                textStyle: Theme.typography.labelMedium
            }
        }
        // Over the cards: a click anywhere on the strip toggles.
        MouseArea {
            objectName: "varnelAttachmentsExpand"
            z: 100
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: motion.toggle()
        }
    }

    // The wrap of full cards and the show-less control, all to the end edge.
    ColumnLayout {
        id: expandedView
        objectName: "varnelAttachmentsExpanded"
        visible: motion.showExpanded
        opacity: motion.expandedOpacity
        anchors.top: parent.top
        anchors.right: parent.right
        width: Math.min(root.parent ? root.parent.width : 480, wrap.implicitWidth)
        spacing: 2
        Flow {
            id: wrap
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: Math.min(root.parent ? root.parent.width : 480, implicitWidth)
            layoutDirection: Qt.RightToLeft
            Repeater {
                model: root.cards ? root.cards.length : 0
                Item {
                    required property int index
                    implicitWidth: full.implicitWidth
                    implicitHeight: full.implicitHeight
                    VarnelAttachedEvents {
                        id: full
                        objectName: "varnelAttachmentsFull"
                        card: root.cards[parent.index]
                        // Read again on every step of the animation.
                        opacity: { motion.progress; return motion.cardOpacity(parent.index) }
                        y: { motion.progress; return height * motion.cardSlide(parent.index) }
                    }
                }
            }
        }
        Item {
            Layout.alignment: Qt.AlignRight
            implicitWidth: showLess.implicitWidth
            implicitHeight: showLess.implicitHeight
            Row {
                id: showLess
                spacing: 2
                AppIcon {
                    name: "expand_less"
                    size: 16
                    color: Theme.colors.onSurfaceVariant
                }
                AppText {
                    text: root.texts ? root.texts.t("common.show_less") : ""
                    textStyle: Theme.typography.labelSmall
                    color: Theme.colors.onSurfaceVariant
                }
            }
            MouseArea {
                objectName: "varnelAttachmentsShowLess"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: motion.toggle()
            }
        }
    }
}
