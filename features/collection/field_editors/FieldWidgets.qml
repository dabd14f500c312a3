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
    // The editor's state object, for the kinds whose editors keep one (file, location);
    // without it they show their display text.
    property var editorState: null
    // A text by its key, for the editors' own texts.
    property var t: function (key) { return key }

    sourceComponent: editor === 3 /* checkbox */ ? checkbox
                   : editor === 9 /* file */ && root.editorState ? fileEditor
                   : editor === 8 /* location */ && root.editorState ? locationEditor
                   : root.empty ? null : display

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
        id: fileEditor
        FileWidget { state: root.editorState; t: root.t }
    }
    Component {
        id: locationEditor
        LocationWidget { state: root.editorState; t: root.t; showAll: root.maxLines === 0 }
    }
    Component {
        id: display
        DisplayTextWidget { value: root.text; lines: root.maxLines }
    }
}
