import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection

// A field's description: its label, a three-to-five-line input and the error under it.
// Handed a new description for the same field, it replaces its text only when that
// description is empty (cleared elsewhere); handed another field, it shows that field's.
ColumnLayout {
    id: root

    property string fieldUid
    property string description
    property string errorText
    property var t: function (key) { return key }
    signal edited(string text)

    spacing: 4
    property string shownUid

    function refill() {
        if (root.shownUid !== root.fieldUid) {
            root.shownUid = root.fieldUid
            input.text = root.description
        } else if (root.description.length === 0 && input.text !== root.description) {
            input.text = ""
        }
    }
    // A new field's description arrives with its uid: both are read once they have settled.
    onFieldUidChanged: Qt.callLater(refill)
    onDescriptionChanged: refill()
    Component.onCompleted: refill()

    AppText {
        text: root.t("collections.field_description_label")
        textStyle: Theme.typography.labelMedium
        color: Theme.colors.onSurfaceVariant
    }
    CollectionTextField {
        id: input
        objectName: "fieldDescriptionInput"
        Layout.fillWidth: true
        implicitHeight: Math.max(72, Math.min(input.input.implicitHeight, 110))
        hintText: root.t("collections.field_description_hint")
        minLines: 3
        maxLines: 5
        verticalAlignment: TextEdit.AlignTop
        onChanged: text => { if (text !== root.description) root.edited(text) }
    }
    AppText {
        objectName: "fieldDescriptionError"
        visible: root.errorText.length > 0
        text: root.errorText
        textStyle: Theme.typography.bodySmall
        color: Theme.colors.error
    }
}
