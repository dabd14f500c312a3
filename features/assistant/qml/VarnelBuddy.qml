import QtQuick
import Pellum.Ui

// The mascot as the assistant's footer draws it: small, its eyes following the pointer
// within 240, its colour moving to a new one over 300 ms while it is on screen.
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
    OnScreen { id: onScreen }
    Behavior on color {
        enabled: onScreen.shown && !Theme.changing
        ColorAnimation { duration: 300; easing.type: Easing.OutCubic }
    }
}
