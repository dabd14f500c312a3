import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// How to build a new collection: with the assistant, or by hand.
Flickable {
    id: root

    property var onBuildManually: null
    property var onBuildWithAi: null

    contentHeight: column.implicitHeight + 32

    component MethodCard: Rectangle {
        id: card
        property string icon
        property string title
        property string text
        property string buttonText
        property bool primary: true
        property var action: null
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 32
        radius: 20
        border.width: 0.5
        border.color: Theme.colors.outlineVariant
        color: primary ? Theme.colors.surface : Theme.colors.surfaceContainer
        ColumnLayout {
            id: inner
            x: 16
            y: 16
            width: card.width - 32
            spacing: 2
            Rectangle {
                width: 48; height: 48; radius: 8; color: Theme.colors.primaryContainer
                AppIcon { anchors.centerIn: parent; name: card.icon; size: 18; color: Theme.colors.onPrimaryContainer }
            }
            Item { implicitHeight: 14 }
            AppText { text: card.title; textStyle: Theme.typography.titleMediumEmphasized }
            AppText { Layout.fillWidth: true; text: card.text; wrapMode: Text.Wrap; color: Theme.colors.onSurfaceVariant }
            Item { implicitHeight: 14 }
            AppButton {
                type: card.primary ? AppButton.Primary : AppButton.Outlined
                text: card.buttonText
                pressHandler: function () { if (card.action) card.action() }
            }
        }
    }

    ColumnLayout {
        id: column
        x: 24
        y: 16
        width: root.width - 48
        spacing: 16
        AppText { text: CollectionTexts.t("collections.build_method_title"); textStyle: Theme.typography.titleLargeEmphasized }
        AppText { Layout.fillWidth: true; text: CollectionTexts.t("collections.build_method_desc"); wrapMode: Text.Wrap }
        MethodCard {
            icon: "auto_awesome"
            title: CollectionTexts.t("collections.build_with_ai")
            text: CollectionTexts.t("collections.build_with_ai_desc")
            buttonText: CollectionTexts.t("collections.continue_with_ai")
            action: root.onBuildWithAi
        }
        MethodCard {
            icon: "edit"
            primary: false
            title: CollectionTexts.t("collections.build_manually")
            text: CollectionTexts.t("collections.build_manually_desc")
            buttonText: CollectionTexts.t("collections.build_manually")
            action: root.onBuildManually
        }
    }
}
