import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Pellum.Ui

// A settings row whose value is edited in place. Shown as a row with the value ("Not set"
// when empty); a tap opens a field with the value. Enter, or a tap anywhere outside the
// field, submits: the trimmed text, when it differs from the value, goes to `saveHandler`
// (a function of the text answering true or false, or a promise of it), and the field
// closes only on true; on false it stays open with the typed text. The field is disabled
// while the save runs.
ColumnLayout {
    id: root

    property string label
    property string value
    //! The text shown for an empty value ("settings.account.not_set").
    property string notSetText: "Not set"
    property var saveHandler: null
    //! A function applied to each typed text, answering the text to keep.
    property var formatter: null
    property var inputFilter: null

    readonly property bool editing: d.editing
    readonly property bool saving: d.saving
    readonly property alias field: input

    Layout.fillWidth: true
    spacing: 6

    function startEditing() {
        input.text = root.value
        d.editing = true
        input.forceFieldFocus()
    }

    function submit() {
        if (!d.editing || d.saving)
            return
        const text = input.text.trim()
        if (text === root.value) {
            d.editing = false
            return
        }
        if (typeof root.saveHandler !== "function") {
            d.editing = false
            return
        }
        d.saving = true
        const finish = function (saved) {
            if (!d)
                return
            d.saving = false
            if (saved === true)
                d.editing = false
        }
        let answer
        try {
            answer = root.saveHandler(text)
        } catch (error) {
            finish(false)
            return
        }
        if (answer && typeof answer.then === "function")
            answer.then(finish, function () { finish(false) })
        else
            finish(answer)
    }

    QtObject {
        id: d
        property bool editing: false
        property bool saving: false
    }

    SettingsRow {
        objectName: "settingsEditableRowShown"
        visible: !d.editing
        label: root.label
        value: root.value.length > 0 ? root.value : root.notSetText
        tapHandler: function () { root.startEditing() }
    }

    AppText {
        visible: d.editing
        text: root.label
        color: Theme.colors.onSurfaceVariant
    }
    AppInputField {
        id: input
        objectName: "settingsEditableRowField"
        visible: d.editing
        Layout.fillWidth: true
        type: InputStyle.Outline
        density: InputStyle.Compact
        enabled: !d.saving
        inputFilter: root.inputFilter
        label: ""
        onSubmitted: root.submit()
        onChanged: function (text) {
            if (typeof root.formatter !== "function")
                return
            const formatted = root.formatter(text)
            if (formatted !== text)
                input.text = formatted
        }
    }

    // A tap anywhere outside the open field submits it; the tap still reaches what it hit.
    Item {
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.fill: parent
        z: 1000
        visible: d.editing
        TapHandler {
            onTapped: function (eventPoint) {
                const at = input.mapFromItem(null, eventPoint.scenePosition.x, eventPoint.scenePosition.y)
                if (at.x < 0 || at.y < 0 || at.x > input.width || at.y > input.height)
                    root.submit()
            }
        }
    }
}
