import QtQuick
import Pellum.Ui

// The mascot as the assistant's footer draws it: small, its eyes following the pointer
// within 240, its colour moving to a new one over 300 ms.
PellumBuddy {
    id: buddy
    //! "thinking", "autopilot", "chilling" or "snoozing".
    property string moodName: "thinking"
    //! The colour it moves to.
    property color tint: Theme.colors.primary
    objectName: "varnelBuddy"
    size: 22
    mood: moodName === "autopilot" ? BuddyItem.Autopilot
          : moodName === "chilling" ? BuddyItem.Chilling
          : moodName === "snoozing" ? BuddyItem.Snoozing
          : BuddyItem.Thinking
    followPointer: true
    pointerRadius: 240
    color: tint
    // A hidden mascot takes its colour at once: nothing would show the move.
    Behavior on color {
        enabled: buddy.visible
        ColorAnimation { duration: 300; easing.type: Easing.OutCubic }
    }
}
