import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// The gallery's development entry of the share sheet: a text and the two sample files of
// the signed-in user's storage folder, with an analytics map naming the gallery.
Item {
    id: root

    function open(anchor) {
        share.show(anchor, ShareToChatDevelopment.storedSamples(), "Notes from the gallery",
                   { method: "picker", surface: "gallery" })
    }

    ShareToChat { id: share }
}
