import QtQuick
import Pellum.Features.Collection

// No records on the page: the no-results texts while filters or a search are active, else
// the no-records texts with the add-record button.
CollectionEmptyView {
    id: root

    property var scope: null
    property var onAddRecord: null
    readonly property bool filtered: scope ? scope.hasActiveFilters : false

    icon: filtered ? "search_off" : "inventory_2"
    title: CollectionTexts.t(filtered ? "collections.empty_no_results_title" : "collections.empty_no_records_title")
    description: CollectionTexts.t(filtered ? "collections.empty_no_results_description"
                                            : "collections.empty_no_records_description")
    actionLabel: filtered ? "" : CollectionTexts.t("collections.empty_no_records_action")
    actionIcon: "add"
    action: filtered ? null : root.onAddRecord
}
