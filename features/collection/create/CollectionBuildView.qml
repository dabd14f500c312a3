import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The build-method step: with the assistant, or by hand.
ColumnLayout {
    id: root

    required property var form
    required property var t

    spacing: Theme.spaceM
    AppText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.t("collections.build_method_title")
        textStyle: Theme.typography.titleMedium
        weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    AppText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.t("collections.build_method_desc")
        color: Theme.colors.onSurfaceVariant
    }
    Repeater {
        model: [
            { title: "collections.build_with_ai", body: "collections.build_with_ai_desc", button: "collections.continue_with_ai", ai: true },
            { title: "collections.build_manually", body: "collections.build_manually_desc", button: "collections.build_manually", ai: false }
        ]
        delegate: Rectangle {
            required property var modelData
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight + 2 * Theme.spaceL
            radius: Theme.radiusL
            color: Theme.colors.surfaceContainer
            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: Theme.spaceL
                spacing: Theme.spaceS
                AppText { text: root.t(modelData.title); textStyle: Theme.typography.titleMedium; weight: Font.DemiBold }
                AppText {
                    Layout.fillWidth: true
                    text: root.t(modelData.body)
                    textStyle: Theme.typography.bodySmall
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
                AppButton {
                    objectName: modelData.ai ? "buildWithAi" : "buildManually"
                    type: modelData.ai ? AppButton.Primary : AppButton.Outlined
                    text: root.t(modelData.button)
                    pressHandler: function () { if (modelData.ai) root.form.buildWithAssistant(); else root.form.buildManually() }
                }
            }
        }
    }
}
