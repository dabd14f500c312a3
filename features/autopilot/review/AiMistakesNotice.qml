import QtQuick
import Pellum.Ui

// The notice that AI output needs checking, wherever drafts are reviewed.
Text {
    id: root

    property var host: null
    function t(key) { return root.host ? root.host.t(key) : key }

    text: root.t("collections.review.ai_notice")
    wrapMode: Text.WordWrap
    font.family: Theme.typography.bodySmall.font.family
    font.pixelSize: 11
    font.italic: true
    color: Theme.colors.onSurfaceVariant
    opacity: 0.7
}
