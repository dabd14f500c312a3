import QtQuick
import QtTest
import Pellum.Ui

TestCase {
    name: "MatrixImage"
    when: windowShown

    Component {
        id: imageView
        MatrixImage {}
    }

    function glyphOf(view) {
        return findChild(view, "mediaBoxGlyph")
    }

    // Without a file store every picture is unavailable: the retry box shows.
    function test_retryGlyphSize_data() {
        return [
            { tag: "narrow", width: 40, glyph: 20 },
            { tag: "wide", width: 160, glyph: 40 },
            { tag: "exactly50", width: 50, glyph: 40 }
        ]
    }
    function test_retryGlyphSize(data) {
        const view = createTemporaryObject(imageView, this, { width: data.width, height: 40, contentUri: "mxc://qml.test/" + data.tag, fileName: "a.png" })
        tryCompare(view, "mode", "retry")
        const retry = findChild(view, "retry")
        verify(retry.item)
        compare(glyphOf(retry.item).size, data.glyph)
    }

    function test_pendingShowsSkeleton() {
        const view = createTemporaryObject(imageView, this, { width: 100, height: 100, isPending: true })
        compare(view.mode, "loading")
    }

    function test_noFileNotPendingShowsRetry() {
        const view = createTemporaryObject(imageView, this, { width: 100, height: 100, localPath: "/etc/hostname" })
        // A local path not from the program's own send state is never shown.
        compare(view.mode, "retry")
    }
}
