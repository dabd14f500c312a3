import QtQuick

// Whether the item this sits in is drawn: it and all its ancestors are visible and its
// window is shown, neither hidden nor minimised. Looping animations bind to `shown`, so
// nothing ticks and no frame is drawn for a picture nobody sees: with the window away the
// animation clock would fall back to a timer on the interface thread.
Item {
    readonly property bool shown: visible && Window.window !== null
                                  && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
}
