import QtQuick
import Pellum.Features.Collection

// One field value through the editor of its kind. With an `editorState` (made for the
// host by the program) the kind's own editor draws and edits it; kinds whose editors are
// not built yet show their display text.
Loader {
    id: root

    property int editor: 0 /* text */
    property string text
    property bool checked: false
    property bool empty: true
    property int maxLines: 1
    // The editor's state object, for the kinds whose editors keep one; without it they
    // show their display text.
    property QtObject editorState: null
    // A text by its key, for the editors' own texts.
    property var t: function (key) { return key }
    property bool showAll: false
    property string emptyText
    property string clearText
    property string okText

    sourceComponent: {
        if (editorState !== null) {
            const drawn = root.editorOf(editor, editorState)
            if (drawn !== undefined)
                return drawn
        }
        return editor === 3 /* checkbox */ ? checkbox : root.empty ? null : display
    }

    // The editor of kind `kind` over `state`; null while the state is of another kind: a
    // table cell that comes back for another column gets its kind and its state one after
    // the other, and no editor may meet the state of another kind in between. Undefined for
    // the kinds that keep no state.
    function editorOf(kind, state) {
        switch (kind) {
        case 1 /* number */: return state instanceof NumberWidgetState ? numberEditor : null
        case 2 /* price */: return state instanceof NumberWidgetState ? priceEditor : null
        case 7 /* date */: return state instanceof DateWidgetState ? dateEditor : null
        case 4 /* singleSelect */: return state instanceof SelectWidgetState ? selectEditor : null
        case 5 /* status */: return state instanceof SelectWidgetState ? statusEditor : null
        case 6 /* multiSelect */: return state instanceof MultiSelectWidgetState ? multiSelectEditor : null
        case 8 /* location */: return state instanceof LocationWidgetState ? locationEditor : null
        case 9 /* file */: return state instanceof FileWidgetState ? fileEditor : null
        case 10 /* contact */: return state instanceof ContactWidgetState ? contactEditor : null
        case 11 /* teamMembers */: return state instanceof TeamMembersWidgetState ? membersEditor : null
        }
        return undefined
    }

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
    Component {
        id: numberEditor
        NumberWidget { editor: root.editorState; showAll: root.showAll; emptyText: root.emptyText }
    }
    Component {
        id: priceEditor
        PriceWidget { editor: root.editorState; showAll: root.showAll; emptyText: root.emptyText }
    }
    Component {
        id: dateEditor
        DateWidget {
            editor: root.editorState
            showAll: root.showAll
            emptyText: root.emptyText
            clearText: root.clearText
            okText: root.okText
            t: root.t
        }
    }
    Component {
        id: selectEditor
        SingleSelectWidget { editor: root.editorState; showAll: root.showAll; emptyText: root.emptyText }
    }
    Component {
        id: statusEditor
        StatusWidget { editor: root.editorState; showAll: root.showAll; emptyText: root.emptyText }
    }
    Component {
        id: multiSelectEditor
        MultiSelectWidget { editor: root.editorState; emptyText: root.emptyText }
    }
    Component {
        id: membersEditor
        TeamMembersWidget { editor: root.editorState; emptyText: root.emptyText }
    }
    Component {
        id: contactEditor
        ContactWidget { editor: root.editorState; emptyText: root.emptyText; t: root.t }
    }
}
