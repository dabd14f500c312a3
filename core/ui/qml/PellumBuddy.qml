import QtQuick
import Pellum.Ui

// The mascot in the theme's colours; `color` and `accentColor` override them.
BuddyItem {
    color: Theme.colors.primary
    accentColor: color
    Accessible.ignored: true
}
