import QtQuick
import Pellum.Ui

// The mark of a record that the AI drafted and nobody has reviewed yet; `size` and `color`
// (the theme's warning colour unless given) as an AppIcon's.
AppIcon {
    objectName: "draftIcon"
    name: "edit_note"
    size: 14
    color: Theme.colors.warning
}
