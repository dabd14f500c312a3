/*
 * Builds up planned collections field by field, turns them into real collection objects and
 * compares one plan with the one before. A PlannedCollection starts empty or from an existing
 * collection, grows through addField and is converted by toCollection, which leaves the plan
 * itself as it was. Its primary field is remembered by name and looked up when needed.
 * CollectionPlan groups such collections with edits of existing ones, and markChangesFrom both
 * flags and reorders them.
 */
#include "services/dorvik/varnel/models/CollectionPlan.h"

#include "services/dorvik/models/DorvikUuid.h"

#include <algorithm>

namespace pellum::dorvik::varnel {

using collection::FieldType;
using collection::SchemaFieldPtr;

UnsupportedFieldTypeException::UnsupportedFieldTypeException(FieldType type)
    : std::runtime_error("Field type `" + collection::storedValue(type).toStdString() + "` is not supported yet.")
{
}

// Upper-casing comes first, so small letters count; spaces, punctuation and accented letters are
// dropped. "Tax 24" becomes "TAX24" and then "TAX", while an empty name gives "XXX". Prefixes are
// not unique: "Invoices" and "Invites" both give "INV".
QString varnelPlanPrefix(const QString& name)
{
    QString out;
    for (const QChar c : name.toUpper()) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    }
    while (out.size() < 3)
        out.append(QLatin1Char('X'));
    return out.left(3);
}

PlannedCollection::PlannedCollection(QString uid, QString name, QString description, std::optional<QString> icon)
    : uid(std::move(uid)), name(std::move(name)), description(std::move(description)), icon(std::move(icon))
{
}

PlannedCollection PlannedCollection::existing(const collection::Collection& collection,
                                              const std::vector<SchemaFieldPtr>& added)
{
    PlannedCollection out(collection.uid(), collection.name(), collection.description(), collection.icon());
    out.fields = collection.fields();
    out.fields.insert(out.fields.end(), added.begin(), added.end());
    // Reserve the keys of stored and added fields alike, so that the cache knows them before
    // addField asks it for a new one.
    QStringList keys;
    for (const SchemaFieldPtr& field : out.fields)
        keys << field->key();
    out.keys.reserve(keys);
    if (const SchemaFieldPtr primary = collection.primaryField())
        out.primaryName = primary->name();
    return out;
}

// One past the highest index and not the number of fields, as indexes may have gaps: 0, 1 and 5
// give 6. Without fields it is 0.
int PlannedCollection::nextIndex() const
{
    int next = 0;
    for (const SchemaFieldPtr& field : fields)
        next = std::max(next, field->index() + 1);
    return next;
}

SchemaFieldPtr PlannedCollection::addField(const ParsedFieldSpec& spec)
{
    // Checked before anything is touched, so the collection is unchanged when this throws.
    if (spec.type == FieldType::person || spec.type == FieldType::multiPerson)
        throw UnsupportedFieldTypeException(spec.type);
    const auto same = std::find_if(fields.begin(), fields.end(), [&](const SchemaFieldPtr& field) {
        return field->name().compare(spec.name, Qt::CaseInsensitive) == 0;
    });
    SchemaFieldPtr field;
    if (same != fields.end()) {
        // The replacement takes over the old field's place and index; a same-name key comes
        // out of a fresh cache as the key the old field was given.
        collection::FieldKeyCache fresh;
        field = varnelFieldOfSpec(spec, uid, (*same)->index(), fresh);
        *same = field;
    } else {
        field = varnelFieldOfSpec(spec, uid, nextIndex(), keys);
        fields.push_back(field);
    }
    // Replacing the primary field with a spec not marked primary leaves primaryName alone. It
    // still finds the replacement, as names match without case, whereas a remembered uid would be
    // outdated by the fresh one.
    if (spec.primary)
        primaryName = field->name();
    return field;
}

// Returns null both when no primary was named and when no field has that name.
SchemaFieldPtr PlannedCollection::primaryField() const
{
    if (!primaryName)
        return nullptr;
    for (const SchemaFieldPtr& field : fields) {
        if (field->name().compare(*primaryName, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

collection::Collection PlannedCollection::toCollection(std::optional<collection::MediaPolicy> media,
                                                      QString organisation) const
{
    collection::Collection::Make make;
    make.organisation = std::move(organisation);
    make.uid = uid;
    make.name = name;
    make.prefix = prefix();
    make.description = description;
    make.icon = icon;
    make.fields = fields;
    // Without a primary field, or without a media policy below, the default of Make stays.
    if (const SchemaFieldPtr primary = primaryField())
        make.primaryFieldUid = primary->uid();
    if (media)
        make.media = *media;
    return collection::Collection::make(std::move(make));
}

CollectionPlan::CollectionPlan() : id(QString::fromStdString(newUuidV4())) {}

QStringList CollectionPlan::names() const
{
    QStringList out;
    for (const PlannedCollection& planned : collections)
        out << planned.name;
    return out;
}

// A collection reads like "- Bills — Collect bills (4 fields)". The heading for edits is left out
// when there are none or all of them failed.
QString CollectionPlan::outline() const
{
    QStringList lines;
    for (const PlannedCollection& planned : collections)
        lines << QStringLiteral("- ") + planned.name + QStringLiteral(" — ") + planned.description + QStringLiteral(" (")
                     + QString::number(planned.fields.size()) + QStringLiteral(" fields)");
    QStringList changes;
    for (const CollectionEditPtr& edit : edits) {
        if (edit->status != CollectionEditStatus::failed)
            changes << edit->outline();
    }
    QString out = lines.join(QLatin1Char('\n'));
    if (!changes.isEmpty())
        out += QStringLiteral("\nAlso changed:\n") + changes.join(QLatin1Char('\n'));
    return out;
}


// The text by which two versions of a collection are compared: the description, then each field's
// name and type in order. Uids are left out because addField makes fresh ones each time. Icon,
// options and primary field are not part of it either, so a change in those alone does not mark a
// collection.
static QString shapeOf(const PlannedCollection& planned)
{
    QStringList parts{planned.description};
    for (const SchemaFieldPtr& field : planned.fields)
        parts << field->name() + QLatin1Char(':') + collection::storedValue(field->type());
    return parts.join(QLatin1Char('|'));
}



// Without a previous plan nothing is flagged, reordered or listed as removed. Otherwise, with
// Bills and Trips before and an unchanged Bills plus a new Hotels now, Hotels is marked and moved
// ahead of Bills, and Trips is listed as removed.
void CollectionPlan::markChangesFrom(const CollectionPlan* previous)
{
    if (!previous)
        return;
    for (PlannedCollection& planned : collections) {
        // Unchanged needs one earlier collection that matches in both name and shape. A renamed
        // collection therefore counts as changed, and its old name is listed as removed.
        planned.changed = std::none_of(previous->collections.begin(), previous->collections.end(),
                                       [&](const PlannedCollection& before) {
                                           return before.name.toLower() == planned.name.toLower()
                                                  && shapeOf(before) == shapeOf(planned);
                                       });
    }
    // Emptied first, so that a repeated call does not pile up names.
    removed.clear();
    for (const PlannedCollection& before : previous->collections) {
        const bool kept = std::any_of(collections.begin(), collections.end(), [&](const PlannedCollection& planned) {
            return planned.name.toLower() == before.name.toLower();
        });
        if (!kept)
            removed << before.name;
    }
    // Runs last because it sorts by the flags set above. Stable, so both groups keep their own
    // order; positions in the list taken before this call may no longer fit.
    std::stable_partition(collections.begin(), collections.end(),
                          [](const PlannedCollection& planned) { return planned.changed; });
}

} // namespace pellum::dorvik::varnel
