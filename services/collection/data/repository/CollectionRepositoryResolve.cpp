// The resolution of server rows: every reference a row makes is checked before the row
// is parsed, and each kind of missing reference is synced at most once per call.

#include "services/collection/data/repository/CollectionRepository.h"

#include "core/errors/Errors.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace collection_repository_resolve {

//! One server row on its way through a resolution.
struct WorkingRow
{
    // Still needed when a row is given up, since its deletion mark is read from here.
    Json row;
    QString uid;
    // Empty until the row is parsed in step 4; from then on every row not dropped holds one, which
    // the currency and unit checks rely on.
    std::optional<Record> record;
    std::exception_ptr failure;
    // A dropped row stays in the vector, so pointers to its neighbours remain valid; later steps
    // just pass over it.
    bool dropped = false;
};

// A uid that is not a string is given as its JSON text, so the number 42 becomes "42". A row
// without the key gives an empty string, which can never become a tombstone.
QString rowUid(const Json& row)
{
    const auto it = row.find("uid");
    if (it == row.end())
        return QString();
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

// A missing key, a null and a value of another type all give none. The reference checks then let
// the row through, and it is left to parsing to accept or refuse it.
std::optional<QString> optionalText(const Json& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Any value but null counts as a deletion; its content is not looked at.
bool carriesDeletion(const Json& row)
{
    const auto it = row.find("deleted_on");
    return it != row.end() && !it->is_null();
}

//! The field uids the row's values name.
std::vector<QString> fieldUids(const Json& row)
{
    std::vector<QString> out;
    const auto values = row.find("collection_record_field_values");
    if (values == row.end() || !values->is_array())
        return out;
    for (const Json& value : *values)
        if (value.is_object())
            if (const auto field = optionalText(value, "field"))
                out.push_back(*field);
    return out;
}

// A lookup that throws counts as not knowing the field, just like one that returns null, so either
// can trigger the collection sync.
bool knowsField(const Record::FieldLookup& findField, const QString& uid)
{
    try {
        return findField(uid) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

bool hasUnknownCurrency(const Record& record, const RecordResolver& resolver)
{
    for (const FieldValuePtr& value : record.values())
        if (const auto* price = dynamic_cast<const PriceValue*>(value.get()))
            if (!resolver.hasCurrency(price->currency()))
                return true;
    return false;
}

// A number without a unit refers to nothing and passes.
bool hasUnknownUnit(const Record& record, const RecordResolver& resolver)
{
    for (const FieldValuePtr& value : record.values())
        if (const auto* number = dynamic_cast<const NumberFieldValue*>(value.get()))
            if (number->unitId() && !resolver.hasUnit(*number->unitId()))
                return true;
    return false;
}

} // namespace collection_repository_resolve

namespace crr = collection_repository_resolve;

// Does not itself limit how often it runs: resolveRows keeps that count in typesFetched.
Future<void> CollectionRepository::syncCollectionsOnce()
{
    Future<bool> synced = syncCollections();
    const bool changed = co_await synced;
    if (changed) {
        // The cache must hold the new collections before they are looked up again.
        Future<void> reloaded = m_onChanged();
        co_await reloaded;
    }
}

// Takes the rows through collections, workspaces, fields, parsing, currencies and units in that
// order, dropping what stays unresolved. The two flags say that the caller has already synced
// workspaces or collections, so an unknown one fails without another sync. The surviving records
// keep the order of the input.
Future<CollectionRepository::Resolved> CollectionRepository::resolveRows(std::vector<Json> rows, bool orgsFetched,
                                                                         Skip skip, bool typesFetched)
{
    Resolved out;
    if (rows.empty())
        co_return out;
    const RecordResolver& resolver = *m_collaborators.resolver;
    std::vector<crr::WorkingRow> working;
    working.reserve(rows.size());
    for (Json& row : rows) {
        crr::WorkingRow w;
        // Read before the move in the next line empties the JSON.
        w.uid = crr::rowUid(row);
        w.row = std::move(row);
        working.push_back(std::move(w));
    }
    // A row given up is a tombstone when it carries a deletion (a deleted row needs none
    // of its references), else goes to skip, else fails the call.
    const auto giveUp = [&](crr::WorkingRow& w, std::exception_ptr error) {
        w.dropped = true;
        // A deleted row with no uid cannot be named as a tombstone, so it is handled like any
        // other failed row.
        if (crr::carriesDeletion(w.row) && !w.uid.isEmpty()) {
            out.tombstones.insert(w.uid);
            return;
        }
        // Without a skip callback the first such row ends the whole call, and the records and
        // tombstones gathered so far are not returned.
        if (!skip)
            std::rethrow_exception(error);
        skip(w.uid, error);
    };
    // Runs the test afresh on each call, so asking again after a sync finds just the rows still
    // unresolved. The pointers stay valid because the vector no longer grows once it is filled.
    const auto live = [&working](auto&& test) {
        std::vector<crr::WorkingRow*> matched;
        for (crr::WorkingRow& w : working)
            if (!w.dropped && test(w))
                matched.push_back(&w);
        return matched;
    };

    // 1. Collections.
    const auto unknownCollection = [&resolver](const crr::WorkingRow& w) {
        const auto collection = crr::optionalText(w.row, "collection");
        return collection && !resolver.hasCollection(*collection);
    };
    if (!live(unknownCollection).empty()) {
        const char* message = "Record sync failed: dependent collections could not be resolved.";
        // The flag is shared with the field step. If two rows name an unknown collection, one sync
        // serves both, and an unknown field found later starts no second one.
        if (!typesFetched) {
            typesFetched = true;
            Future<void> synced = syncCollectionsOnce();
            co_await synced;
            message = "Record sync failed: dependent collections could not be resolved after re-sync.";
        }
        for (crr::WorkingRow* w : live(unknownCollection))
            giveUp(*w, std::make_exception_ptr(StateError(message)));
    }

    // 2. Workspaces.
    const auto unknownOrganisation = [&resolver](const crr::WorkingRow& w) {
        const auto organisation = crr::optionalText(w.row, "organisation");
        return organisation && !resolver.hasOrganisation(*organisation);
    };
    if (!live(unknownOrganisation).empty()) {
        const char* message = "Record sync failed: dependent organisations could not be resolved.";
        if (!orgsFetched) {
            Future<void> synced = resolver.syncOrganisations();
            co_await synced;
            message = "Record sync failed: dependent organisations could not be resolved after re-sync.";
        }
        for (crr::WorkingRow* w : live(unknownOrganisation))
            giveUp(*w, std::make_exception_ptr(StateError(message)));
    }

    // 3. Fields: a value naming a field the device does not hold syncs the collections
    // once; a field still unknown then loses its value (Record::fromJson logs it).
    const auto unknownField = [this](const crr::WorkingRow& w) {
        for (const QString& field : crr::fieldUids(w.row))
            if (!crr::knowsField(m_findField, field))
                return true;
        return false;
    };
    // Unlike the steps before, this one gives up no row.
    if (!typesFetched && !live(unknownField).empty()) {
        typesFetched = true;
        Future<void> synced = syncCollectionsOnce();
        co_await synced;
    }

    // 4. Parse.
    for (crr::WorkingRow* w : live([](const crr::WorkingRow&) { return true; })) {
        // A deleted row that fails to parse still ends as a tombstone through giveUp.
        try {
            w->record = Record::fromJson(w->row, m_findField);
        } catch (...) {
            giveUp(*w, std::current_exception());
        }
    }

    // 5. Currencies, then units, each synced once when a record names an unknown one.
    const auto keepResolvable = [&](auto&& unresolved, const char* message) {
        // The record can be dereferenced because live passes over dropped rows, and a row whose
        // parse failed was dropped.
        for (crr::WorkingRow* w : live([&](const crr::WorkingRow& row) { return unresolved(*row.record); }))
            giveUp(*w, std::make_exception_ptr(StateError(message)));
    };
    const auto unknownCurrency = [&resolver](const Record& r) { return crr::hasUnknownCurrency(r, resolver); };
    if (!live([&](const crr::WorkingRow& w) { return unknownCurrency(*w.record); }).empty()) {
        Future<void> synced = resolver.syncCurrencies();
        co_await synced;
        keepResolvable(unknownCurrency, "Record sync failed: currencies could not be resolved.");
    }
    const auto unknownUnit = [&resolver](const Record& r) { return crr::hasUnknownUnit(r, resolver); };
    // Rows already given up over a currency are not looked at, so their units cause no sync.
    if (!live([&](const crr::WorkingRow& w) { return unknownUnit(*w.record); }).empty()) {
        Future<void> synced = resolver.syncUnits();
        co_await synced;
        keepResolvable(unknownUnit, "Record sync failed: units could not be resolved.");
    }

    for (crr::WorkingRow& w : working)
        if (!w.dropped)
            out.records.push_back(std::move(*w.record));
    co_return out;
}

} // namespace pellum::collection
