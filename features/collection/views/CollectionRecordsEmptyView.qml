import QtQuick
import Pellum.Features.Collection

// No records on the page: the no-results texts while filters or a search are active, else
// the no-records texts with the add-record button.
CollectionEmptyView {
    id: root

    property var scope: null
    property var onAddRecord: null
    property var host: null
    function t(key, arg) { return root.host ? root.host.t(key, arg === undefined ? "" : String(arg)) : key }
    readonly property bool filtered: scope ? scope.hasActiveFilters : false

    icon: filtered ? "search_off" : "inventory_2"
    title: root.t(filtered ? "collections.empty_no_results_title" : "collections.empty_no_records_title")
    description: root.t(filtered ? "collections.empty_no_results_description"
                                            : "collections.empty_no_records_description")
    actionLabel: filtered ? "" : root.t("collections.empty_no_records_action")
    actionIcon: "add"
    action: filtered ? null : root.onAddRecord
}
