import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The fill offer: the collections and fields that could be filled from the chats, with
// dismiss and fill buttons; beside the message from 360 wide, under it below that.
Item {
    id: root

    property var host: null
    property string collectionUid: ""
    property real marginTop: 0
    property real marginBottom: 0
    property real marginH: 0

    readonly property bool beside: state.buttonsBeside(width - 2 * marginH)

    visible: state.shown
    implicitHeight: visible ? box.implicitHeight + marginTop + marginBottom : 0

    FillOfferBannerState {
        id: state
        host: root.host
        collectionUid: root.collectionUid
    }

    Rectangle {
        id: box
        objectName: "fillOfferBanner"
        x: root.marginH
        y: root.marginTop
        width: root.width - 2 * root.marginH
        implicitHeight: content.implicitHeight + 2 * Theme.spaceM
        height: implicitHeight
        radius: Theme.radiusS
        color: Theme.colors.primaryContainer

        GridLayout {
            id: content
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            columns: root.beside ? 2 : 1
            columnSpacing: Theme.spaceS
            rowSpacing: Theme.spaceS

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                AppIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "auto_awesome"
                    size: 18
                    color: Theme.colors.onPrimaryContainer
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText {
                        Layout.fillWidth: true
                        text: root.host ? root.host.t("collections.fill_offer.title") : ""
                        textStyle: Theme.typography.labelMedium
                        weight: Font.DemiBold
                        color: Theme.colors.onPrimaryContainer
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        objectName: "fillOfferFresh"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: state.freshLine
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onPrimaryContainer
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        objectName: "fillOfferUpdated"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: state.updatedLine
                        textStyle: Theme.typography.bodySmall
                        color: Theme.colors.onPrimaryContainer
                        wrapMode: Text.Wrap
                    }
                }
            }
            RowLayout {
                objectName: "fillOfferButtons"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                spacing: 6
                AppButton {
                    objectName: "fillOfferReject"
                    type: AppButton.Secondary
                    spacing: AppButton.Compact
                    text: root.host ? root.host.t("collections.fill_offer.reject") : ""
                    pressHandler: function () { state.reject() }
                }
                AppButton {
                    objectName: "fillOfferAccept"
                    spacing: AppButton.Compact
                    isLoading: state.accepting
                    text: root.host ? root.host.t("collections.fill_offer.accept") : ""
                    pressHandler: function () { state.acceptOffer() }
                }
            }
        }
    }
}
