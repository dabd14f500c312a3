import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// A pending AI change of a reviewed record: accept it as proposed or decline it. It
// stands in for the review screens' banner, which also lets the user edit the proposal.
Rectangle {
    id: root

    required property var viewState
    property string acceptLabel: ""

    signal accept()
    //! \a anchor: the decline control's rectangle in the window.
    signal decline(rect anchor)

    // Reads the view's scope and its host, which may come after the banner is made, so
    // the texts follow them.
    function t(key) { return root.viewState.scope && root.viewState.scope.host ? root.viewState.t(key) : key }

    radius: Theme.radiusM
    color: Theme.colors.tertiaryContainer
    implicitHeight: visible ? row.implicitHeight + 2 * Theme.spaceM : 0

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spaceM
        spacing: Theme.spaceS
        AppIcon { name: "auto_awesome"; size: 18; color: Theme.colors.onTertiaryContainer }
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "changeDecline"
            type: AppButton.Text
            text: root.t("collections.review.update.reject")
            pressHandler: function () { root.decline(mapToItem(null, 0, 0, width, height)) }
        }
        AppButton {
            objectName: "changeAccept"
            text: root.acceptLabel.length > 0 ? root.acceptLabel : root.t("collections.review.accept")
            isLoading: root.viewState.busy
            pressHandler: function () { root.accept() }
        }
    }
}
