import QtQuick
import QtQuick.Window

Window {
    id: root

    title: "Pellum"
    width: 1280
    height: 800
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    color: "#FBF8FF"
}
