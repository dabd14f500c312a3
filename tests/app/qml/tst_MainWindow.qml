import QtQuick
import QtTest
import Pellum.App

TestCase {
    name: "MainWindow"

    Component {
        id: mainComponent
        Main {}
    }

    function test_title() {
        const window = createTemporaryObject(mainComponent, null)
        verify(window !== null)
        compare(window.title, "Pellum")
    }
}
