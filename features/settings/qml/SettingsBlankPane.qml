import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// What the settings window shows while no section is chosen (or the chosen one is not
// built here): the mascot over the animated wordmark, centred.
Item {
    objectName: "settingsBlankPane"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        PellumBuddy {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 56
            implicitHeight: 56
            mood: BuddyItem.Chilling
        }
        PellumWordmark {
            Layout.alignment: Qt.AlignHCenter
            fontSize: 22
            shimmer: true
        }
    }
}
