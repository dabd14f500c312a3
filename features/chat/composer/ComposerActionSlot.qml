import QtQuick
import Pellum.Features.Chat

// A fixed box that shows one action button; a button of another identity fades and
// scales in over 160 ms while the old one fades out. The same identity swaps nothing.
Item {
    id: root

    // The button's component and its identity.
    property Component button: null
    property string identity
    readonly property string shownIdentity: d.shownIdentity
    readonly property bool animating: fadeInFirst.running || fadeInSecond.running

    implicitWidth: ComposerMetrics.control
    implicitHeight: ComposerMetrics.control

    QtObject {
        id: d
        property string shownIdentity
        property bool firstShown: true
        property bool ready: false
    }

    function swap() {
        if (!d.ready || identity === d.shownIdentity)
            return
        d.shownIdentity = identity
        // A swap during a swap: the one running ends at once, so only one button is shown.
        fadeInFirst.stop()
        fadeInSecond.stop()
        if (d.firstShown) {
            second.sourceComponent = button
            fadeInSecond.restart()
        } else {
            first.sourceComponent = button
            fadeInFirst.restart()
        }
        d.firstShown = !d.firstShown
    }
    function dropHidden() {
        if (d.firstShown) {
            second.sourceComponent = null
            first.opacity = 1
            first.scale = 1
        } else {
            first.sourceComponent = null
            second.opacity = 1
            second.scale = 1
        }
    }
    onIdentityChanged: swap()
    onButtonChanged: {
        // The same identity: the shown button takes the new look without an animation.
        if (!d.ready || identity !== d.shownIdentity)
            return
        if (d.firstShown)
            first.sourceComponent = button
        else
            second.sourceComponent = button
    }
    Component.onCompleted: {
        first.sourceComponent = button
        d.shownIdentity = identity
        d.ready = true
    }

    Loader { id: first; anchors.centerIn: parent }
    Loader { id: second; anchors.centerIn: parent; opacity: 0 }

    ParallelAnimation {
        id: fadeInSecond
        NumberAnimation { target: second; property: "opacity"; from: 0; to: 1; duration: ComposerMetrics.resize }
        NumberAnimation { target: second; property: "scale"; from: 0.8; to: 1; duration: ComposerMetrics.resize; easing.type: Easing.OutCubic }
        NumberAnimation { target: first; property: "opacity"; to: 0; duration: ComposerMetrics.resize }
        onFinished: root.dropHidden()
    }
    ParallelAnimation {
        id: fadeInFirst
        NumberAnimation { target: first; property: "opacity"; from: 0; to: 1; duration: ComposerMetrics.resize }
        NumberAnimation { target: first; property: "scale"; from: 0.8; to: 1; duration: ComposerMetrics.resize; easing.type: Easing.OutCubic }
        NumberAnimation { target: second; property: "opacity"; to: 0; duration: ComposerMetrics.resize }
        onFinished: root.dropHidden()
    }
}
