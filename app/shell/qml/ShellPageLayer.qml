import QtQuick

// Where the narrow shell's pushed pages and sheets are drawn: over the branch pages, the
// assistant panel and the sidebar, under the shell's modals. Each active
// `ShellPagePortal` shows itself here, the latest on top.
Item {
    id: root
    objectName: "shellPageLayer"

    //! The portals shown, in the order they were opened.
    property var portals: []
    readonly property int depth: portals.length
    readonly property var topPortal: portals.length > 0 ? portals[portals.length - 1] : null

    function open(portal) {
        if (portals.indexOf(portal) >= 0)
            return
        portals = portals.concat([portal])
    }
    function close(portal) {
        const i = portals.indexOf(portal)
        if (i < 0)
            return
        const next = portals.slice()
        next.splice(i, 1)
        portals = next
    }
}
