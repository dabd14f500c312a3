import QtQuick
import Pellum.Ui

// The glyph of the unreviewed state as such: counts of items to review, the unreviewed
// filter; `size` and `color` (the theme's warning colour unless given) as an AppIcon's.
AppIcon {
    objectName: "unreviewedIcon"
    name: "pending_actions"
    size: 14
    color: Theme.colors.warning
}
