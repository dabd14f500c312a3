import QtQuick
import Pellum.Features.Collection

// The records could not be read and none were shown yet: an error with a retry, never the
// empty collection's view.
CollectionEmptyView {
    id: root

    property var onRetry: null
    property var host: null
    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }

    icon: "error_outline"
    title: root.t("common.error_occurred")
    actionLabel: root.t("common.retry")
    actionIcon: "refresh"
    action: onRetry
}
