import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// Plays one clip through the application's shared voice-note player: a play button, the
// waveform that is also the seek bar, and the time. Only the active clip shows progress.
Item {
    id: root

    required property string filePath
    // The clip's identity in the shared player (`id` is taken by QML itself).
    required property string clipId
    property var color: undefined
    property var waveformColor: undefined
    property var controlColor: undefined
    property var waveform: []
    property real durationMs: -1
    // The message's time and delivery status; when given, the bubble layout is used.
    property Component statusMeta: null
    signal playStart()

    readonly property alias player: state_
    readonly property bool bubble: statusMeta !== null
    readonly property color barColor: waveformColor !== undefined ? waveformColor : (color !== undefined ? color : Theme.colors.primary)
    readonly property color buttonColor: controlColor !== undefined ? controlColor : (color !== undefined ? color : Theme.colors.primary)

    implicitWidth: 280
    implicitHeight: state_.unavailable ? notice.implicitHeight : (bubble ? 44 + 4 + 20 : 36)

    AudioPlayerState {
        id: state_
        clipId: root.clipId
        filePath: root.filePath
        durationMs: root.durationMs
        bubble: root.bubble
        onPlayStart: root.playStart()
    }

    component Wave: Item {
        property alias wave: bars
        WaveformItem {
            id: bars
            objectName: "waveform"
            anchors.fill: parent
            clipId: root.clipId
            levels: root.waveform
            color: root.barColor
            bubble: root.bubble
            progress: state_.shownProgress
        }
        TapHandler {
            onPressedChanged: if (pressed) state_.tapDown(point.position.x, bars.width)
        }
        DragHandler {
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            enabled: state_.active && root.bubble
            onCentroidChanged: if (active) state_.dragTo(centroid.position.x, bars.width)
            onActiveChanged: if (!active) state_.dragEnd()
            onCanceled: state_.dragCancel()
        }
    }

    component PlayButton: AppIconButton {
        icon: state_.playing ? "pause_rounded" : "play_arrow_rounded"
        label: state_.playing ? qsTr("Pause") : qsTr("Play")
        size: buttonSize * 0.85
        color: root.buttonColor
        pressHandler: function() { state_.handlePlayPause() }
    }

    RowLayout {
        anchors.fill: parent
        visible: !state_.unavailable && !root.bubble
        spacing: 0
        PlayButton { buttonSize: 36; Layout.preferredWidth: 36; Layout.preferredHeight: 36 }
        Item { Layout.preferredWidth: 4 }
        Wave { Layout.fillWidth: true; Layout.preferredHeight: 24 }
        Item { Layout.preferredWidth: 10 }
        AppText {
            text: state_.timeText
            color: root.buttonColor
            textStyle: Theme.typography.bodySmall
            Layout.minimumWidth: 30
            Layout.maximumWidth: 60
        }
    }

    RowLayout {
        anchors.fill: parent
        visible: !state_.unavailable && root.bubble
        spacing: 8
        PlayButton { buttonSize: 44; Layout.alignment: Qt.AlignTop; Layout.preferredWidth: 44; Layout.preferredHeight: 44 }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                Wave { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 28 }
            }
            RowLayout {
                Layout.fillWidth: true
                AppText {
                    text: state_.timeText
                    color: Qt.rgba(root.buttonColor.r, root.buttonColor.g, root.buttonColor.b, 0.8)
                    textStyle: Theme.typography.bodySmall
                    Layout.minimumWidth: 30
                    Layout.maximumWidth: 60
                }
                Item { Layout.fillWidth: true }
                Loader { sourceComponent: root.statusMeta }
            }
        }
    }

    Row {
        id: notice
        objectName: "audioNotice"
        visible: state_.unavailable
        padding: 12
        spacing: 8
        width: root.width
        // The whole row is one button for assistive technology.
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Tap to retry")
        Accessible.onPressAction: state_.handlePlayPause()
        AppIcon {
            name: "refresh"
            size: 16
            color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.5)
        }
        AppText {
            width: notice.width - 24 - 16 - 8
            Accessible.ignored: true
            text: qsTr("Audio not available")
            textStyle: Theme.typography.bodySmall
            color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.6)
            wrapMode: Text.Wrap
        }
        TapHandler { onTapped: state_.handlePlayPause() }
    }
}
