import QtQuick
import Pellum.Features.Collection

// The records could not be read and none were shown yet: an error with a retry, never the
// empty collection's view.
CollectionEmptyView {
    property var onRetry: null

    icon: "error_outline"
    title: CollectionTexts.t("common.error_occurred")
    actionLabel: CollectionTexts.t("common.retry")
    actionIcon: "refresh"
    action: onRetry
}
