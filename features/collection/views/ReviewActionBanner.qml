import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// The draft review banner: accept or decline the record. It stands in for the review
// screens' banner until they bring theirs; the decline asks for no reason.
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
    color: Theme.colors.primaryContainer
    implicitHeight: visible ? row.implicitHeight + 2 * Theme.spaceM : 0

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spaceM
        spacing: Theme.spaceS
        AppIcon { name: "auto_awesome"; size: 18; color: Theme.colors.onPrimaryContainer }
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "draftDecline"
            type: AppButton.Text
            text: root.t("collections.review.decline")
            isLoading: root.viewState.busy
            pressHandler: function () { root.decline(mapToItem(null, 0, 0, width, height)) }
        }
        AppButton {
            objectName: "draftAccept"
            text: root.acceptLabel.length > 0 ? root.acceptLabel : root.t("collections.review.accept")
            isLoading: root.viewState.busy
            pressHandler: function () { root.accept() }
        }
    }
}
