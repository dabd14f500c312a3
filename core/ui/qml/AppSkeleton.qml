import QtQuick
import Pellum.Ui

// The loading placeholder: a shape the size of the coming content, over which a light
// band sweeps (shimmer), swings (wave) or which pulses. The animation is fixed when the
// skeleton is first shown; replace the skeleton to change it.
Item {
    id: root
    // Decoration only: nothing here for assistive technology.
    Accessible.ignored: true

    enum Variant { Text, Rectangle, Circle, Paragraph, Card, ListTile, Avatar, Image, Rounded }
    enum Animation { Shimmer, Pulse, Wave, None }

    property int variant: AppSkeleton.Rectangle
    property int animation: AppSkeleton.Shimmer
    property var baseColor: undefined
    property var highlightColor: undefined
    property real borderRadius: 8
    property int period: 1500
    readonly property color base: baseColor !== undefined ? baseColor
                                                          : Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.5)
    readonly property color highlight: highlightColor !== undefined ? highlightColor
                                                                    : Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.05)
    readonly property int fixedAnimation: d.animation
    readonly property bool circular: variant === AppSkeleton.Circle || variant === AppSkeleton.Avatar
    // The band position: -1 (left of the shape) to 2 (right of it).
    property real t: -1
    readonly property real bandShift: fixedAnimation === AppSkeleton.Wave ? Math.sin((2 * t - 1) * Math.PI / 2) : t

    implicitWidth: circular ? 48 : 200
    implicitHeight: variant === AppSkeleton.Text ? 12 : 48

    QtObject {
        id: d
        property int animation: AppSkeleton.Shimmer
    }
    Component.onCompleted: d.animation = root.animation

    OnScreen { id: onScreen }

    NumberAnimation on t {
        from: -1; to: 2; duration: root.period
        easing.type: Easing.InOutQuad
        loops: Animation.Infinite
        running: onScreen.shown && Theme.animated
                 && (root.fixedAnimation === AppSkeleton.Shimmer || root.fixedAnimation === AppSkeleton.Wave)
    }

    Item {
        id: shape
        anchors.fill: parent
        opacity: root.fixedAnimation === AppSkeleton.Pulse ? pulse.value : 1
        layer.enabled: root.fixedAnimation === AppSkeleton.Shimmer || root.fixedAnimation === AppSkeleton.Wave

        QtObject {
            id: pulse
            property real value: 0.5
            NumberAnimation on value {
                from: 0.5; to: 1; duration: root.period
                easing.type: Easing.InOutQuad
                loops: Animation.Infinite
                running: onScreen.shown && Theme.animated && root.fixedAnimation === AppSkeleton.Pulse
            }
        }

        Rectangle {
            objectName: "skeletonBox"
            anchors.fill: parent
            visible: root.variant !== AppSkeleton.Paragraph && root.variant !== AppSkeleton.ListTile
                     && root.variant !== AppSkeleton.Card
            color: root.base
            radius: root.circular ? Math.min(width, height) / 2
                    : (root.variant === AppSkeleton.Image || root.variant === AppSkeleton.Rounded) ? root.borderRadius : 2
        }
        Column {
            visible: root.variant === AppSkeleton.Paragraph
            width: parent.width
            spacing: 6
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    height: 12
                    width: index < 2 ? root.width : root.width * 0.8
                    radius: root.borderRadius / 2
                    color: root.base
                }
            }
        }
        Column {
            visible: root.variant === AppSkeleton.ListTile
            width: parent.width
            spacing: 8
            Repeater {
                model: 3
                Row {
                    spacing: 8
                    Rectangle { width: 40; height: 40; radius: 20; color: root.base }
                    Column {
                        spacing: 6
                        Rectangle { width: root.width - 48; height: 12; radius: root.borderRadius / 2; color: root.base }
                        Rectangle { width: (root.width - 48) * 0.85; height: 12; radius: root.borderRadius / 2; color: root.base }
                        Rectangle { width: (root.width - 48) * 0.7; height: 12; radius: root.borderRadius / 2; color: root.base }
                    }
                }
            }
        }
        Rectangle {
            visible: root.variant === AppSkeleton.Card
            anchors.fill: parent
            radius: root.borderRadius
            color: Theme.colors.surfaceContainerLow
            Column {
                anchors.fill: parent
                Row {
                    spacing: 8
                    Rectangle { width: 40; height: 40; radius: 20; color: root.base }
                    Column {
                        spacing: 8
                        Rectangle { width: 120; height: 12; radius: root.borderRadius / 2; color: root.base }
                        Rectangle { width: 80; height: 12; radius: root.borderRadius / 2; color: root.base }
                    }
                }
                Item { width: 1; height: 12 }
                Rectangle { width: parent.width; height: 1; color: root.base }
                Item { width: 1; height: 12 }
                Rectangle { width: parent.width; height: Math.max(0, root.height - 65); radius: root.borderRadius; color: root.base }
            }
        }
    }

    // The band: [base, highlight, base] across the shape, moved by the band shift and
    // painted only where the shape is.
    Item {
        id: band
        anchors.fill: parent
        visible: false
        layer.enabled: true
        AppLinearGradient {
            objectName: "skeletonBand"
            x: root.bandShift * root.width
            width: root.width
            height: root.height
            start: Qt.point(0, 0)
            end: Qt.point(width, 0)
            gradient: Gradient {
                GradientStop { position: 0; color: root.base }
                GradientStop { position: 0.5; color: root.highlight }
                GradientStop { position: 1; color: root.base }
            }
        }
    }
    AppOpacityMask {
        anchors.fill: parent
        visible: shape.layer.enabled
        source: band
        maskSource: shape
    }

    AppIcon {
        visible: root.variant === AppSkeleton.Image
        anchors.centerIn: parent
        name: "image"
        size: root.height / 3
        color: root.highlight
    }
}
