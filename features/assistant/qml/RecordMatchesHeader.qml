import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The head of a search's matches: the leading control (back over the chat, close in the side
// pane), the collection's icon, its name over the number of matches, and "Open", which opens
// the collection with the search applied.
RowLayout {
    id: root

    property string collectionName
    //! The search's count: what it matched, not what has loaded.
    property int count: 0
    //! The arrow back instead of the cross.
    property bool overChat: false
    property var texts: null
    signal leadingPressed()
    signal openPressed()

    objectName: "recordMatchesHeader"
    spacing: 12

    AppIconButton {
        objectName: "recordMatchesLeading"
        icon: root.overChat ? "arrow_back" : "close"
        tooltip: root.texts ? root.texts.t(root.overChat ? "common.back" : "common.close") : ""
        pressHandler: function () { root.leadingPressed() }
    }
    AppIcon {
        name: "table_chart"
        size: 18
        color: Theme.colors.onSurfaceVariant
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        AppText {
            objectName: "recordMatchesName"
            Layout.fillWidth: true
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: root.collectionName
            textStyle: Theme.typography.standard("titleSmall")
            weight: Font.DemiBold
            color: Theme.colors.onSurface
        }
        AppText {
            objectName: "recordMatchesCount"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.texts ? root.texts.plural("varnel.search.matches", root.count) : ""
            textStyle: Theme.typography.bodySmall
            color: Theme.colors.onSurfaceVariant
        }
    }
    AppButton {
        objectName: "recordMatchesOpen"
        type: AppButton.Text
        spacing: AppButton.Compact
        text: root.texts ? root.texts.t("common.open") : ""
        icon: "arrow_forward"
        iconAfter: true
        pressHandler: function () { root.openPressed() }
    }
}
