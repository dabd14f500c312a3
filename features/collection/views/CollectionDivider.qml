import QtQuick
import Pellum.Ui

// The divider of the collection screens, across or upright, in the outline colour unless
// another is given.
AppDivider {
    property bool vertical: false
    horizontal: !vertical
    color: Theme.colors.outlineVariant
}
