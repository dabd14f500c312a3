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
        // The box keeps its own size whatever room the cell gives it.
        Item {
            implicitWidth: 20
            implicitHeight: 20
            CheckboxWidget {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                checked: root.checked
            }
        }
    }
    Component {
        id: display
        DisplayTextWidget { value: root.text; lines: root.maxLines }
    }
}
