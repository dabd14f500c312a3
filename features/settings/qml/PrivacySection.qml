import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Settings

// Privacy and legal: a card for the privacy policy and one for the terms of service, each
// opening its page in the default browser (the controller tracks the tap and logs a page
// that cannot be opened; nothing changes on screen).
SettingsPane {
    id: root

    property SettingsController controller: null
    property bool embedded: false

    function t(key) { return controller ? controller.t(key) : key }

    objectName: "privacySection"
    title: t("settings.privacy.title")
    subtitle: t("settings.privacy.subtitle")
    showTitle: !embedded

    component LegalCard: SettingsCard {
        id: card
        property string document
        property string heading
        property string description
        property string actionLabel

        objectName: "legalCard_" + document

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                AppText {
                    Layout.fillWidth: true
                    text: card.heading
                    textStyle: Theme.typography.titleMediumEmphasized
                    wrapMode: Text.Wrap
                }
                AppText {
                    Layout.fillWidth: true
                    text: card.description
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            AppButton {
                objectName: "legalCardAction"
                type: AppButton.Text
                spacing: AppButton.Compact
                text: card.actionLabel
                icon: "open_in_new"
                iconAfter: true
                pressHandler: function () { if (root.controller) root.controller.openLegalDocument(card.document) }
            }
        }
    }

    LegalCard {
        document: "privacy"
        heading: root.t("settings.privacy.policy_title")
        description: root.t("settings.privacy.policy_description")
        actionLabel: root.t("settings.privacy.policy_action")
    }
    LegalCard {
        document: "terms"
        heading: root.t("settings.privacy.terms_title")
        description: root.t("settings.privacy.terms_description")
        actionLabel: root.t("settings.privacy.terms_action")
    }
}
