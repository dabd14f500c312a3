import QtQuick
import QtQuick.Layouts
import Pellum.Ui

// The mascot in each mood, at the sizes screens use it, and the wordmark in each state.
ColumnLayout {
    spacing: Theme.spaceL

    GallerySection { title: "Mascot" }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spaceL
        Repeater {
            model: [
                { label: "Static", mood: BuddyItem.Static },
                { label: "Chilling", mood: BuddyItem.Chilling },
                { label: "Thinking", mood: BuddyItem.Thinking },
                { label: "Snoozing", mood: BuddyItem.Snoozing },
                { label: "Looking", mood: BuddyItem.Looking },
                { label: "Autopilot", mood: BuddyItem.Autopilot },
                { label: "Autopilot (still)", mood: BuddyItem.AutopilotStatic }
            ]
            delegate: Column {
                required property var modelData
                spacing: Theme.spaceXS
                Row {
                    spacing: Theme.spaceS
                    PellumBuddy { size: 56; mood: modelData.mood; followPointer: true; anchors.bottom: parent.bottom }
                    PellumBuddy { size: 32; mood: modelData.mood; anchors.bottom: parent.bottom }
                    PellumBuddy { size: 16; mood: modelData.mood; anchors.bottom: parent.bottom }
                }
                AppText { text: modelData.label; color: Theme.colors.onSurfaceVariant }
            }
        }
    }
    GallerySection { title: "Wordmark" }
    Flow {
        objectName: "wordmarkStates"
        Layout.fillWidth: true
        spacing: Theme.spaceXL
        Repeater {
            // Grown in from the start, so the still states show without waiting for the motion.
            model: [
                { label: "Collapsed", expanded: false, shimmer: false },
                { label: "Expanded", expanded: true, shimmer: false },
                { label: "Shimmering", expanded: true, shimmer: true }
            ]
            delegate: Column {
                required property var modelData
                spacing: Theme.spaceXS
                PellumWordmark {
                    fontSize: 34
                    expanded: modelData.expanded
                    expandValue: modelData.expanded ? 1 : 0
                    shimmer: modelData.shimmer
                }
                AppText { text: modelData.label; color: Theme.colors.onSurfaceVariant }
            }
        }
    }
}
