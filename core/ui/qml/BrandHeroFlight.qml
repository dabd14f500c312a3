import QtQuick
import Pellum.Ui

// Flies the brand's logo and word from one page to the next. The leaving page's elements
// are measured by `capture`; `fly` then draws the arriving page's elements, scaled to fit
// and centred, in boxes that move from the old places to the new ones.
Item {
    id: root
    // Decoration only: nothing here for assistive technology.
    Accessible.ignored: true

    property var tags: ["brand-logo", "brand-wordmark"]
    property int duration: 400
    property real progress: 0
    readonly property bool flying: flight.running
    property var _from: ({})
    property var _flyers: []

    function findTagged(item, tag) {
        if (!item || !item.visible)
            return null
        if (item.objectName === tag)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findTagged(item.children[i], tag)
            if (found)
                return found
        }
        return null
    }
    function boxOf(item) {
        const p = item.mapToItem(root, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }
    function capture(page) {
        const from = {}
        for (const tag of tags) {
            const item = findTagged(page, tag)
            if (item)
                from[tag] = boxOf(item)
        }
        _from = from
    }
    // Starts once the arriving page has been laid out: at once for a page made and laid out
    // beforehand (\a laidOut), so that no frame shows its brand in place before the flight.
    function fly(page, laidOut) {
        if (laidOut)
            root._start(page)
        else
            Qt.callLater(function() { root._start(page) })
    }
    function copyOf(item) {
        return item && item.flightCopy !== undefined && item.flightCopy !== null ? item.flightCopy : null
    }
    // The elements that fly as copies stand transparent while their copies fly.
    function _showLanded(shown) {
        for (const flyer of _flyers)
            if (flyer.item && copyOf(flyer.item) !== null)
                flyer.item.opacity = shown ? 1 : 0
    }
    function _start(page) {
        _showLanded(true)
        const flyers = []
        for (const tag of tags) {
            const to = findTagged(page, tag)
            if (to && _from[tag] !== undefined)
                flyers.push({ tag: tag, item: to, from: _from[tag], to: boxOf(to) })
        }
        _from = ({})
        _flyers = flyers
        if (flyers.length === 0)
            return
        _showLanded(false)
        progress = 0
        flight.restart()
    }

    NumberAnimation {
        id: flight
        target: root; property: "progress"; from: 0; to: 1
        duration: root.duration
        easing.type: Easing.InOutCubic
        onFinished: {
            root._showLanded(true)
            root._flyers = []
        }
    }

    // An element that gives `flightCopy` (a component making another one like it) flies as
    // that copy, drawn the way its page draws it, with the element itself transparent until it
    // lands; a copy with a `flightScale` property is given the flight's scale to draw itself at. Any other flies as a picture of it, drawn through an offscreen layer, whose
    // drawing a software renderer has to make anew the first time.
    Repeater {
        model: root._flyers
        delegate: Item {
            id: flyer
            required property var modelData
            objectName: "flying-" + modelData.tag
            readonly property rect box: BrandMotion.lerpRect(modelData.from, modelData.to, root.progress)
            readonly property rect fitted: BrandMotion.fitCentred(Qt.size(modelData.item.width, modelData.item.height), box)
            readonly property var copy: root.copyOf(modelData.item)
            x: fitted.x
            y: fitted.y
            width: fitted.width
            height: fitted.height

            Loader {
                id: copyLoader
                objectName: "flightCopy"
                active: flyer.copy !== null
                sourceComponent: flyer.copy
                transformOrigin: Item.TopLeft
                readonly property real factor: flyer.width / Math.max(1, flyer.modelData.item.width)
                // A copy with a `flightScale` draws itself at that scale, so that a painted one
                // stays sharp; any other is scaled as it is drawn.
                readonly property bool drawsScaled: item !== null && item.flightScale !== undefined
                scale: drawsScaled ? 1 : factor
                onLoaded: if (drawsScaled) item.flightScale = Qt.binding(() => copyLoader.factor)
            }
            Loader {
                anchors.fill: parent
                active: flyer.copy === null
                sourceComponent: ShaderEffectSource {
                    objectName: "flightPicture"
                    sourceItem: flyer.modelData.item
                    hideSource: true
                    live: true
                    smooth: true
                }
            }
        }
    }
}
