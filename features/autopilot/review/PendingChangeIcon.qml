import QtQuick
import QtQuick.Controls
import Pellum.Ui

// The mark of a reviewed record that carries a pending AI change, with a tooltip saying
// so; `size` and `color` (the theme's warning colour unless given).
AppIcon {
    id: root
    objectName: "pendingChangeIcon"
    property var host: null
    name: "change_circle"
    size: 14
    color: Theme.colors.warning
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: root.host ? root.host.t("collections.review.change_pending") : "collections.review.change_pending"
}
