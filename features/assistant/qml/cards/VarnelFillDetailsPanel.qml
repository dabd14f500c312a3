import QtQuick

// A fill's details as a popover's content, 300 wide with a 16 margin.
Item {
    id: root

    property var host: null
    //! Closes the popover.
    property var closed: null

    implicitWidth: 300
    implicitHeight: details.implicitHeight + 2 * 16

    VarnelFillDetails {
        id: details
        x: 16
        y: 16
        width: root.width - 2 * 16
        host: root.host
        closed: root.closed
    }
}
