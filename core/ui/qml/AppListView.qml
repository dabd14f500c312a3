import QtQuick

// A list view that marks no current row. A ListView without a `highlight` still makes one,
// an item nobody sees, and glides it at 400 px/s to each new place and size of its current
// row: rows built above the view, a width that slides in, a page that comes in under it keep
// the window drawing for seconds while nothing on screen moves. A list that draws a
// highlight is a plain ListView that sets one.
ListView {
    highlightFollowsCurrentItem: false
}
