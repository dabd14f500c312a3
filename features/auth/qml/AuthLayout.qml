import QtQuick
import QtQuick.Controls
import Pellum.Ui
import Pellum.Features.Auth

// The frame of both sign-in screens: the brand above the content on compact windows, the
// brand beside a card on wide ones. The content stays one item; only its place changes.
Item {
    id: root

    default property alias content: contentHost.data
    property bool showBackButton: false
    property var backAction: null
    readonly property bool compact: Responsive.isMobile
    readonly property color tint: Theme.dark ? Theme.colors.surfaceContainerLow : Theme.colors.surfaceContainerHigh
    readonly property real contentHeight: contentHost.children.length > 0 ? contentHost.children[0].implicitHeight : 0

    // The window shows this colour under the page while the page is the window's only one
    // (it then sets windowDrawsBackground), so that no frame fills the whole window twice:
    // a software rasteriser pays for every pixel of every layer.
    readonly property color windowColor: tint
    property bool windowDrawsBackground: false

    AppScaffold {
        objectName: "authBackground"
        anchors.fill: parent
        visible: !root.windowDrawsBackground
        backgroundColor: root.tint
    }

    // Compact: the brand fills the free height above the content. Each form of the brand
    // is made only while its layout is the one shown.
    Item {
        visible: root.compact
        width: root.width
        height: Math.max(0, root.height - root.contentHeight)
        Loader {
            anchors.centerIn: parent
            active: root.compact
            sourceComponent: AppBrandMark { logoSize: 48; wordSize: 28; gap: 20 }
        }
    }

    // Wide: two equal halves, the brand left and the card right.
    Item {
        visible: !root.compact
        width: root.width / 2
        height: root.height
        Loader {
            anchors.centerIn: parent
            active: !root.compact
            sourceComponent: AppBrandMark { logoSize: 64; wordSize: 42; gap: 28 }
        }
    }
    SmoothRect {
        id: card
        visible: !root.compact
        x: root.width / 2 + 12
        y: 12
        width: root.width / 2 - 24
        height: root.height - 24
        color: Theme.colors.pageBackground
        radius: 16
        smoothing: 0.6
    }

    Flickable {
        id: scroller
        objectName: "contentScroller"
        x: root.compact ? 8 : card.x + 32
        y: root.compact ? Math.max(0, root.height - height) : card.y + 32
        width: root.compact ? root.width - 16 : card.width - 64
        height: root.compact ? Math.min(root.height, root.contentHeight) : card.height - 64
        contentHeight: Math.max(height, root.contentHeight)
        clip: true
        interactive: contentHeight > height
        Item {
            id: contentHost
            width: root.compact ? scroller.width : Math.min(450, scroller.width)
            x: (scroller.width - width) / 2
            y: root.compact ? 0 : Math.max(0, (scroller.height - root.contentHeight) / 2)
            height: root.contentHeight
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => contentHost.width)
            }
        }
    }

    AppIconButton {
        objectName: "backButton"
        visible: root.showBackButton && !root.compact
        x: card.x + 20
        y: card.y + 30
        icon: "arrow_back"
        label: AuthTexts.t("common.back")
        filled: true
        buttonSize: 32
        color: Theme.colors.onSurface
        backgroundColor: Theme.colors.surfaceDim
        pressHandler: function () { if (typeof root.backAction === "function") root.backAction() }
    }
}
