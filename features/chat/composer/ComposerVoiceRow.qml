import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Chat

// The row in place of the input row while a voice note is recorded or waits to be sent:
// discard, the live waveform (recording) or the player (review), and stop or send.
RowLayout {
    id: root

    required property ChatComposerController controller
    readonly property bool reviewing: controller.recordedVoice.id !== ""

    spacing: ComposerMetrics.margin

    ComposerPlainButton {
        objectName: "voiceDiscard"
        Layout.alignment: Qt.AlignBottom
        icon: "delete"
        tooltip: ChatTexts.t("chat.input.record.cancel")
        pressHandler: function () { root.controller.discardVoiceNow() }
    }
    ComposerPill {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        insetStart: root.reviewing ? 2 : 14
        insetEnd: 14
        // Flat and dimmed in the first second, then the level and the elapsed time.
        AppLiveWaveform {
            objectName: "voiceLiveWaveform"
            visible: !root.reviewing && root.controller.hasRecorder
            width: parent.width
            height: visible ? ComposerMetrics.control : 0
            amplitude: root.controller.recordingLevel
            seconds: root.controller.recordingSeconds
            color: root.controller.waveformLive ? Theme.colors.tertiary : Theme.colors.secondary
            opacity: root.controller.waveformLive ? 1 : 0.7
        }
        Loader {
            active: root.reviewing
            width: parent.width
            height: active ? ComposerMetrics.control : 0
            sourceComponent: AppAudioPlayer {
                objectName: "voicePlayer"
                filePath: root.controller.recordedVoice.path
                clipId: root.controller.recordedVoice.id
                waveform: root.controller.recordedVoice.waveform
                durationMs: root.controller.recordedVoice.durationMs
            }
        }
    }
    ComposerActionSlot {
        Layout.alignment: Qt.AlignBottom
        identity: root.reviewing ? "voice_send" : "voice_stop"
        button: root.reviewing ? sendButton : stopButton
        Component {
            id: stopButton
            ComposerFilledButton {
                objectName: "voiceStop"
                icon: "stop"
                tooltip: ChatTexts.t("chat.input.record.stop")
                tone: "tertiary"
                pressAction: function () { root.controller.stopVoiceNow() }
            }
        }
        Component {
            id: sendButton
            ComposerFilledButton {
                objectName: "voiceSend"
                icon: "send"
                tooltip: ChatTexts.t("chat.input.record.send")
                tone: "chatPrimary"
                pressAction: function () { root.controller.sendVoiceNow() }
            }
        }
    }
}
