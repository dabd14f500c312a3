import QtQuick
import Pellum.Ui

// The product word split in two, with a ghost fragment between the halves that grows in
// and out; head, ghost and tail read as one two-word phrase.
Row {
    id: root

    property real fontSize: 34
    property bool expanded: false
    property bool shimmer: false
    property int expandDelay: 0

    // The expansion controller (0 collapsed, 1 grown in) and the curve it is read through.
    property real expandValue: 0
    property bool expandForward: true
    readonly property real reveal: BrandMotion.reveal(expandValue, expandForward)
    // The shimmer controller: 0..1 every 1800 ms from the first showing, standing at 0 unless
    // shimmering from the start. Its clock runs from then on; frames are drawn for it only
    // while the ghost shows, so a collapsed wordmark stands still.
    property real shimmerTime: 0
    readonly property bool shimmerRunning: _shimmerStart >= 0
    property real _shimmerStart: -1
    readonly property bool expansionPending: delay.running
    readonly property bool animating: growing.running || shrinking.running
    readonly property alias ghostWidth: ghost.width
    readonly property string ghostText: "lucid specu"

    readonly property color ghostColor: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g,
                                                Theme.colors.onSurfaceVariant.b, 0.95)
    readonly property color highlightColor: Qt.rgba(
        ghostColor.r + (Theme.colors.surface.r - ghostColor.r) * 0.55,
        ghostColor.g + (Theme.colors.surface.g - ghostColor.g) * 0.55,
        ghostColor.b + (Theme.colors.surface.b - ghostColor.b) * 0.55, 0.95)

    property bool _shown: false

    // Each change starts from where the expansion stands; one that is there already runs no
    // animation, which would draw frames that change nothing (the splash collapses a word
    // that has not grown in yet as it leaves).
    function grow() {
        delay.stop()
        shrinking.stop()
        expandForward = true
        if (expandValue >= 1)
            return
        growing.duration = Math.max(1, 450 * (1 - expandValue))
        growing.restart()
    }
    function shrink() {
        delay.stop()
        growing.stop()
        expandForward = false
        if (expandValue <= 0)
            return
        shrinking.duration = Math.max(1, 300 * expandValue)
        shrinking.restart()
    }

    Component.onCompleted: {
        _shown = true
        if (shimmer)
            _shimmerStart = Date.now()
        if (expanded)
            delay.start()
    }
    onExpandedChanged: {
        if (!_shown)
            return
        if (expanded)
            grow()
        else
            shrink()
    }

    Timer { id: delay; interval: root.expandDelay; onTriggered: root.grow() }
    NumberAnimation { id: growing; target: root; property: "expandValue"; to: 1 }
    NumberAnimation { id: shrinking; target: root; property: "expandValue"; to: 0 }
    FrameAnimation {
        id: shimmerCycle
        running: root.shimmerRunning && root.reveal > 0 && onScreen.shown
        onRunningChanged: if (running) triggered()
        onTriggered: root.shimmerTime = ((Date.now() - root._shimmerStart) % 1800) / 1800
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: "Pellum"

    component Piece: Text {
        font.family: "Comfortaa"
        font.pixelSize: root.fontSize
        font.weight: 600
        font.letterSpacing: -0.5
        lineHeight: 1.2
        color: Theme.colors.primary
        Accessible.ignored: true
    }

    Piece {
        text: "pel"
        // Inside a piece, not in the row, where it would take a place of its own.
        OnScreen { id: onScreen }
    }
    Item {
        id: ghost
        objectName: "ghost"
        width: ghostLabel.implicitWidth * root.reveal
        height: ghostLabel.implicitHeight
        clip: true
        // Collapsed, it draws nothing: neither its layers nor its shader are made until
        // it grows in.
        opacity: root.reveal > 0 ? 1 : 0
        Piece {
            id: ghostLabel
            text: root.ghostText
            color: root.ghostColor
            visible: !root.shimmer
            // The shimmer reads the text as a texture.
            layer.enabled: root.shimmer
        }
        // The gradient replaces the text's colour where the text is drawn.
        AppLinearGradient {
            objectName: "shimmerMask"
            visible: root.shimmer
            width: ghostLabel.implicitWidth
            height: ghostLabel.implicitHeight
            source: ghostLabel
            readonly property real offset: BrandMotion.slideOffset(BrandMotion.shimmerSlide(root.shimmerTime), width)
            start: Qt.point(offset, 0)
            end: Qt.point(offset + width, 0)
            gradient: Gradient {
                GradientStop { position: 0.35; color: root.ghostColor }
                GradientStop { position: 0.5; color: root.highlightColor }
                GradientStop { position: 0.65; color: root.ghostColor }
            }
        }
    }
    Piece { text: "lum" }
}
