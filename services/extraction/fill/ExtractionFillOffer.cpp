/*
 * Computes the pending fill offer as a plain value and keeps it current in a shared holder. The
 * value's methods return edited copies and leave the original as it was. The holder passes each
 * edit as a function through m_changes, so one edit ends before the next starts. In its turn an
 * edit first loads the offer of the current scope if needed, computes the next one, publishes it
 * in m_offered and then writes it. A load takes a turn in the same queue, so it cannot land in the
 * middle of an edit.
 */
#include "services/extraction/fill/ExtractionFillOffer.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <QtCore/QJsonArray>

namespace pellum::extraction {

namespace extraction_fill_offer {

// Anything but an array gives an empty list, because toArray() then returns an empty array.
// Non-strings and repeats are dropped and the order stays: ["b", 3, "a", "b"] becomes b, a.
QStringList uidList(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        if (item.isString() && !out.contains(item.toString()))
            out << item.toString();
    return out;
}

// A key whose list comes out empty is dropped: {"c1": ["f1"], "c2": []} keeps only c1.
std::map<QString, QStringList> uidMap(const QJsonValue& value)
{
    std::map<QString, QStringList> out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        QStringList uids = uidList(it.value());
        if (!uids.isEmpty())
            out.emplace(it.key(), std::move(uids));
    }
    return out;
}

QJsonObject mapJson(const std::map<QString, QStringList>& map)
{
    QJsonObject out;
    for (const auto& [uid, fields] : map)
        out.insert(uid, QJsonArray::fromStringList(fields));
    return out;
}

} // namespace extraction_fill_offer

// Walks the maps in key order and passes over empty lists. With fields {c2: [f1]} and options {c1:
// [f2], c2: [f3]} the result is c2, c1: c1 has options only, so it comes after, and c2 is not
// repeated.
QStringList ExtractionFillOffered::updated() const
{
    QStringList out;
    for (const auto& [uid, list] : fields)
        if (!list.isEmpty())
            out << uid;
    for (const auto& [uid, list] : options)
        if (!list.isEmpty() && !out.contains(uid))
            out << uid;
    return out;
}

QStringList ExtractionFillOffered::collectionUids() const
{
    QStringList out = fresh;
    for (const QString& uid : updated())
        if (!out.contains(uid))
            out << uid;
    return out;
}

// Asks updated() instead of the maps themselves, so an entry with an empty list does not count as
// something offered.
bool ExtractionFillOffered::isEmpty() const
{
    return fresh.isEmpty() && updated().isEmpty();
}

ExtractionFillOffered ExtractionFillOffered::within(const QSet<QString>& collectionUids) const
{
    ExtractionFillOffered out;
    for (const QString& uid : fresh)
        if (collectionUids.contains(uid))
            out.fresh << uid;
    for (const auto& [uid, list] : fields)
        if (collectionUids.contains(uid))
            out.fields.emplace(uid, list);
    for (const auto& [uid, list] : options)
        if (collectionUids.contains(uid))
            out.options.emplace(uid, list);
    return out;
}

ExtractionFillOffered ExtractionFillOffered::within(const std::vector<collection::Collection>& collections) const
{
    std::map<QString, QSet<QString>> present;
    for (const collection::Collection& collection : collections) {
        // The entry is made even for a collection without fields, so a fresh collection of that
        // kind still counts as present.
        QSet<QString>& uids = present[collection.uid()];
        for (const collection::SchemaFieldPtr& field : collection.fields())
            uids.insert(field->uid());
    }
    ExtractionFillOffered out;
    for (const QString& uid : fresh)
        if (present.contains(uid))
            out.fresh << uid;
    // Must run after the loop over `fresh`, because it reads out.fresh to skip collections that
    // are already offered whole.
    const auto keep = [&](const std::map<QString, QStringList>& from, std::map<QString, QStringList>& to) {
        for (const auto& [uid, list] : from) {
            const auto found = present.find(uid);
            if (found == present.end() || out.fresh.contains(uid))
                continue;
            QStringList kept;
            for (const QString& field : list)
                if (found->second.contains(field))
                    kept << field;
            if (!kept.isEmpty())
                to.emplace(uid, std::move(kept));
        }
    };
    keep(fields, out.fields);
    keep(options, out.options);
    return out;
}

bool ExtractionFillOffered::offers(const QString& collectionUid) const
{
    return collectionUids().contains(collectionUid);
}

ExtractionFillOffered ExtractionFillOffered::withNew(const QStringList& collectionUids) const
{
    ExtractionFillOffered out = *this;
    for (const QString& uid : collectionUids) {
        if (!out.fresh.contains(uid))
            out.fresh << uid;
        // Keeps a collection from being offered whole and by field at once; withFields holds the
        // same rule from its side by leaving a fresh collection alone.
        out.fields.erase(uid);
        out.options.erase(uid);
    }
    return out;
}

ExtractionFillOffered ExtractionFillOffered::withoutNew(const QStringList& collectionUids) const
{
    ExtractionFillOffered out = *this;
    for (const QString& uid : collectionUids)
        out.fresh.removeAll(uid);
    return out;
}

ExtractionFillOffered ExtractionFillOffered::withFields(const QString& collectionUid, const QStringList& fieldUids,
                                                        const QStringList& optionFieldUids) const
{
    if (fresh.contains(collectionUid) || (fieldUids.isEmpty() && optionFieldUids.isEmpty()))
        return *this;
    ExtractionFillOffered out = *this;
    const auto merge = [&](std::map<QString, QStringList>& map, const QStringList& uids) {
        // Returns before map[collectionUid], which would create an empty entry when only the other
        // list has uids.
        if (uids.isEmpty())
            return;
        QStringList& list = map[collectionUid];
        for (const QString& uid : uids)
            if (!list.contains(uid))
                list << uid;
    };
    merge(out.fields, fieldUids);
    merge(out.options, optionFieldUids);
    return out;
}

ExtractionFillOffered ExtractionFillOffered::withoutFields(const QString& collectionUid, const QStringList& fieldUids) const
{
    ExtractionFillOffered out = *this;
    for (auto* map : {&out.fields, &out.options}) {
        const auto found = map->find(collectionUid);
        if (found == map->end())
            continue;
        for (const QString& uid : fieldUids)
            found->second.removeAll(uid);
        // Comes after the last use of `found`, which erase invalidates. [f1, f2] without f1 stays
        // as [f2]; without both, the entry goes.
        if (found->second.isEmpty())
            map->erase(found);
    }
    return out;
}

QJsonObject ExtractionFillOffered::toJson() const
{
    return {{QStringLiteral("fresh"), QJsonArray::fromStringList(fresh)},
            {QStringLiteral("fields"), extraction_fill_offer::mapJson(fields)},
            {QStringLiteral("options"), extraction_fill_offer::mapJson(options)}};
}

ExtractionFillOffered ExtractionFillOffered::fromJson(const QJsonObject& json)
{
    ExtractionFillOffered out;
    out.fresh = extraction_fill_offer::uidList(json.value(QStringLiteral("fresh")));
    out.fields = extraction_fill_offer::uidMap(json.value(QStringLiteral("fields")));
    out.options = extraction_fill_offer::uidMap(json.value(QStringLiteral("options")));
    return out;
}

ExtractionFillOffer::ExtractionFillOffer(Ports ports) : m_ports(std::move(ports))
{
    // Tests m_ports because the parameter has been moved from by now. `fillable` is not listed, as
    // fieldsAdded can do without it.
    requirePorts("ExtractionFillOffer",
                 {{"scope", bool(m_ports.scope)}, {"read", bool(m_ports.read)}, {"write", bool(m_ports.write)}});
}

Future<ExtractionFillOffered> ExtractionFillOffer::load()
{
    Future<void> loaded = m_changes.run([this] { return loadNow(); });
    co_await loaded;
    co_return m_offered.value();
}

// Expects to run inside a turn of m_changes, since it awaits a read between comparing m_loadedFor
// and setting it.
Future<void> ExtractionFillOffer::loadNow()
{
    const auto scope = m_ports.scope();
    // The pair holds workspace and user, so another user in the same workspace reads again. None
    // before and none now also ends here.
    if (scope == m_loadedFor)
        co_return;
    if (!scope) {
        m_loadedFor.reset();
        m_offered.replaceIfChanged({});
        co_return;
    }
    Future<std::optional<QJsonObject>> read = m_ports.read(scope->first);
    const std::optional<QJsonObject> stored = co_await read;
    // Set only once the read has succeeded: a read that throws leaves the former scope here, and
    // the next load tries again.
    m_loadedFor = scope;
    m_offered.replaceIfChanged(stored ? ExtractionFillOffered::fromJson(*stored) : ExtractionFillOffered{});
}

Future<void> ExtractionFillOffer::change(Change change)
{
    return m_changes.run([this, change = std::move(change)] { return changeNow(change); });
}

Future<void> ExtractionFillOffer::changeNow(Change change)
{
    const auto scope = m_ports.scope();
    if (!scope)
        throw StateError("No organisation is currently selected");
    // Calls loadNow directly because a turn of m_changes is already held: load() would queue
    // behind the very change that waits for it.
    Future<void> loaded = loadNow();
    co_await loaded;
    // A change that throws ends the turn here, before anything is published or written.
    Future<ExtractionFillOffered> changing = change(m_offered.value());
    const ExtractionFillOffered next = co_await changing;
    m_offered.replaceIfChanged(next);
    // Named first: a temporary built inside the awaited call is not safe in a coroutine here.
    std::optional<QJsonObject> stored;
    if (!next.isEmpty())
        stored = next.toJson();
    // Uses the scope the offer was loaded for instead of asking the port again: if the workspace
    // switches during the awaits above, the result still goes to the workspace it was computed
    // from.
    Future<void> written = m_ports.write(m_loadedFor->first, std::move(stored));
    co_await written;
}

Future<void> ExtractionFillOffer::addNew(QStringList collectionUids)
{
    // The uids are captured by value because the function may only run after this call has
    // returned, when its turn comes.
    return change([collectionUids](ExtractionFillOffered offer) {
        return Future<ExtractionFillOffered>::ready(offer.withNew(collectionUids));
    });
}

Future<void> ExtractionFillOffer::takeNew(QStringList collectionUids)
{
    return change([collectionUids](ExtractionFillOffered offer) {
        return Future<ExtractionFillOffered>::ready(offer.withoutNew(collectionUids));
    });
}

Future<void> ExtractionFillOffer::addFields(QString collectionUid, QStringList blank, QStringList optionsChanged)
{
    // The lookup in fieldsAdded is awaited inside the change's turn, so no other change can alter
    // the offer between the check and the merge.
    return change([this, collectionUid, blank, optionsChanged](ExtractionFillOffered offer) {
        return fieldsAdded(std::move(offer), collectionUid, blank, optionsChanged);
    });
}

Future<ExtractionFillOffered> ExtractionFillOffer::fieldsAdded(ExtractionFillOffered offer, QString collectionUid,
                                                                QStringList blank, QStringList optionsChanged)
{
    if (offer.fresh.contains(collectionUid))
        co_return offer;
    if (!m_ports.fillable)
        co_return offer.withFields(collectionUid, blank, optionsChanged);
    Future<std::optional<std::pair<QStringList, QStringList>>> checking =
        m_ports.fillable(collectionUid, std::move(blank), std::move(optionsChanged));
    const std::optional<std::pair<QStringList, QStringList>> fillable = co_await checking;
    // None keeps the offer as it is. A pair of two empty lists ends the same way, through
    // withFields.
    if (!fillable)
        co_return offer;
    co_return offer.withFields(collectionUid, fillable->first, fillable->second);
}

Future<void> ExtractionFillOffer::takeFields(QString collectionUid, QStringList fieldUids)
{
    return change([collectionUid, fieldUids](ExtractionFillOffered offer) {
        return Future<ExtractionFillOffered>::ready(offer.withoutFields(collectionUid, fieldUids));
    });
}

Future<void> ExtractionFillOffer::reject()
{
    // Drops whatever offer it is given and returns an empty one, so changeNow publishes that and
    // passes none to the write port.
    return change([](ExtractionFillOffered) { return Future<ExtractionFillOffered>::ready({}); });
}

} // namespace pellum::extraction
