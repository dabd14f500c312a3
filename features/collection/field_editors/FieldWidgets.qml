import QtQuick
import Pellum.Features.Collection

// One field value through the editor of its kind. Kinds whose editors are not built yet
// show their display text.
Loader {
    id: root

    property int editor: 0 /* text */
    property string text
    property bool checked: false
    property bool empty: true
    property int maxLines: 1

    sourceComponent: editor === 3 /* checkbox */ ? checkbox : root.empty ? null : display

    Component {
        id: checkbox
        CheckboxWidget { checked: root.checked }
    }
    Component {
        id: display
        DisplayTextWidget { value: root.text; lines: root.maxLines }
    }
}
