/*
 * Works out what a proposed change does to a collection and answers questions about it.
 * FieldChange compares a stored field with its proposed version once, in its constructor, and
 * keeps the differences. CollectionEdit adds nothing to them: its queries combine, at each call,
 * the builder's lists, those differences and the effect counts, matching fields by uid. Queries
 * that rest on the counts therefore mean little until the counts are filled in. Nothing here
 * writes to a collection.
 */
#include "services/dorvik/varnel/models/CollectionEdit.h"

#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/dorvik/models/DorvikUuid.h"

namespace pellum::dorvik::varnel {

namespace collection_edit_local {

using collection::FieldSelectOption;

// Options are the same when their uids are, whatever their labels. An option that only gets a new
// label thus counts as neither added nor removed.
bool hasUid(const std::vector<FieldSelectOption>& options, const QString& uid)
{
    return std::any_of(options.begin(), options.end(), [&](const FieldSelectOption& o) { return o.uid == uid; });
}

// A missing, empty or blank affix shows as a dash, and surrounding spaces are dropped. Since the
// constructor compares the shown forms, going from none to "  " is no change.
QString shownAffix(const std::optional<QString>& affix)
{
    return affix && !affix->trimmed().isEmpty() ? affix->trimmed() : QStringLiteral("—");
}

// An absent description and a blank one both come out empty, so swapping one for the other is no
// change.
QString trimmedDescription(const collection::SchemaField& field)
{
    return field.description().value_or(QString()).trimmed();
}

} // namespace collection_edit_local

// The result is a reference, so the empty list for other field kinds has to be static to outlive
// the call. For an option field, keep the field alive while using the result.
const std::vector<collection::FieldSelectOption>& varnelOptionsOf(const collection::SchemaField& field)
{
    static const std::vector<collection::FieldSelectOption> none;
    const auto* options = dynamic_cast<const collection::OptionsSchemaField*>(&field);
    return options ? options->options() : none;
}

// Neither pointer may be null, as both are dereferenced without a test.
FieldChange::FieldChange(collection::SchemaFieldPtr before, collection::SchemaFieldPtr after)
    : m_before(std::move(before)), m_after(std::move(after))
{
    using namespace collection_edit_local;
    using namespace collection;
    // Read through the members: the parameters have been moved from by now.
    const SchemaField& b = *m_before;
    const SchemaField& a = *m_after;
    // A setting is compared only when both versions are of the kind that has it; otherwise one of
    // the casts gives null and no entry is made. A prefix going from none to "€" is recorded as
    // currency, from "—" to "€".
    if (const auto *pb = dynamic_cast<const PriceSchemaField*>(&b), *pa = dynamic_cast<const PriceSchemaField*>(&a);
        pb && pa && shownAffix(pb->settings().prefix) != shownAffix(pa->settings().prefix))
        m_settings.push_back({QStringLiteral("currency"), shownAffix(pb->settings().prefix), shownAffix(pa->settings().prefix)});
    if (const auto *nb = dynamic_cast<const NumberSchemaField*>(&b), *na = dynamic_cast<const NumberSchemaField*>(&a);
        nb && na && shownAffix(nb->settings().suffix) != shownAffix(na->settings().suffix))
        m_settings.push_back({QStringLiteral("unit"), shownAffix(nb->settings().suffix), shownAffix(na->settings().suffix)});
    if (const auto *db = dynamic_cast<const DateSchemaField*>(&b), *da = dynamic_cast<const DateSchemaField*>(&a);
        db && da && db->dateType() != da->dateType())
        m_settings.push_back({QStringLiteral("date_type"), storedValue(db->dateType()), storedValue(da->dateType())});
    // The two file settings are tested separately, so one change can record both.
    if (const auto *fb = dynamic_cast<const FileSchemaField*>(&b), *fa = dynamic_cast<const FileSchemaField*>(&a); fb && fa) {
        if (fb->fileType() != fa->fileType())
            m_settings.push_back({QStringLiteral("file_type"), files::fileTypeName(fb->fileType()),
                                  files::fileTypeName(fa->fileType())});
        if (fb->multiple() != fa->multiple())
            m_settings.push_back({QStringLiteral("multiple"), fb->multiple() ? QStringLiteral("true") : QStringLiteral("false"),
                                  fa->multiple() ? QStringLiteral("true") : QStringLiteral("false")});
    }
    if (a.name() != b.name())
        m_newName = a.name();
    // A description that was cleared leaves an empty string here, not an unset value; unset means
    // no difference.
    if (trimmedDescription(a) != trimmedDescription(b))
        m_newDescription = trimmedDescription(a);
    const auto& optionsBefore = varnelOptionsOf(b);
    const auto& optionsAfter = varnelOptionsOf(a);
    // An option recreated with the same label but a new uid ends up in both lists: the new one as
    // added, the old one as removed.
    for (const FieldSelectOption& option : optionsAfter) {
        if (!hasUid(optionsBefore, option.uid))
            m_added.push_back(option);
    }
    for (const FieldSelectOption& option : optionsBefore) {
        if (!hasUid(optionsAfter, option.uid))
            m_removed.push_back(option);
    }
}

bool FieldChange::changesAnything() const
{
    // The optionals are tested for being set, not for having text, so a cleared description still
    // counts as a change.
    return m_newName || m_newDescription || !m_added.empty() || !m_removed.empty() || !m_settings.empty();
}

FieldChange varnelFieldChange(collection::SchemaFieldPtr before, collection::SchemaFieldPtr after)
{
    return FieldChange(std::move(before), std::move(after));
}

CollectionEdit::CollectionEdit(Make make) : CollectionEditMake(std::move(make)), id(QString::fromStdString(newUuidV4())) {}

// A reason alone does not make an edit. Entries of the changed list count by being there, without
// asking each whether it changes anything.
bool CollectionEdit::isEmpty() const
{
    return !rule && !rename && !primaryUid && added.empty() && changed.empty() && removed.empty();
}

// Destructive means that a field or an option goes away. Renames, added fields and setting changes
// alone do not count.
bool CollectionEdit::isDestructive() const
{
    if (!removed.empty())
        return true;
    return std::any_of(changed.begin(), changed.end(), [](const FieldChange& c) { return !c.removedOptions().empty(); });
}

// Adds up the counts per field: 3 values in one and 4 in another give 7. The sum is 0 before the
// effect count has run and may be too low when countFailed is set. Holders of removed options are
// not included.
int CollectionEdit::valuesLost() const
{
    int sum = 0;
    for (const auto& [uid, count] : valuesHeld)
        sum += count;
    return sum;
}

std::map<QString, QSet<QString>> CollectionEdit::staleOptions() const
{
    std::map<QString, QSet<QString>> out;
    for (const FieldChange& change : changed) {
        // Skipped before the map is indexed, since indexing would create an empty entry, and
        // refillable() takes any entry that reaches fillStale() as work to do.
        if (change.removedOptions().empty())
            continue;
        QSet<QString>& uids = out[change.before()->uid()];
        for (const collection::FieldSelectOption& option : change.removedOptions())
            uids.insert(option.uid);
    }
    return out;
}

// Narrows staleOptions() to the fields a fill may go through. With stale options in f1 and f2 but
// only f1 in fillFields, just f1 and its options remain.
std::map<QString, QSet<QString>> CollectionEdit::fillStale() const
{
    std::map<QString, QSet<QString>> out;
    for (auto& [uid, options] : staleOptions()) {
        if (fillFields.contains(uid))
            out[uid] = options;
    }
    return out;
}

// The counterpart of fillStale() for added fields: these are named whole, by uid, as there are no
// earlier options to replace.
QSet<QString> CollectionEdit::fillBlank() const
{
    QSet<QString> out;
    for (const collection::SchemaFieldPtr& field : added) {
        if (fillFields.contains(field->uid()))
            out.insert(field->uid());
    }
    return out;
}

// Being listed in fillFields is not enough: the uid must also belong to an added field or to a
// changed one that loses options.
bool CollectionEdit::refillable() const
{
    return !fillBlank().isEmpty() || !fillStale().empty();
}

// Walks the lists and not fillFields, because a QSet has no dependable order. Added fields come
// first, then changed ones under their new names. Removed options are not checked here, so this
// relies on the builder to put only suitable changed fields into fillFields.
QStringList CollectionEdit::fillNames() const
{
    QStringList names;
    for (const collection::SchemaFieldPtr& field : added) {
        if (fillFields.contains(field->uid()))
            names << field->name();
    }
    for (const FieldChange& change : changed) {
        if (fillFields.contains(change.before()->uid()))
            names << change.after()->name();
    }
    return names;
}

QStringList CollectionEdit::misfitFieldNames() const
{
    QStringList names;
    for (const FieldChange& change : changed) {
        // Looked up with find, as indexing would insert and is not possible on a const map. A
        // field whose set of records is empty is treated like one without an entry.
        const auto found = misfits.find(change.before()->uid());
        if (found != misfits.end() && !found->second.isEmpty())
            names << change.after()->name();
    }
    return names;
}

// A union, so a record that misfits in several fields counts once: {r1, r2} for one field and {r2}
// for another give {r1, r2}.
QSet<QString> CollectionEdit::misfitRecords() const
{
    QSet<QString> out;
    for (const auto& [uid, records] : misfits)
        out.unite(records);
    return out;
}

// Parts are joined by "; " after the name the collection had when the edit was built, as in "-
// Bills — renamed to Invoices; new fields: Due". New descriptions and added options are not
// spelled out.
QString CollectionEdit::outline() const
{
    QStringList parts;
    auto names = [](const std::vector<collection::SchemaFieldPtr>& fields) {
        QStringList out;
        for (const collection::SchemaFieldPtr& field : fields)
            out << field->name();
        return out.join(QStringLiteral(", "));
    };
    if (rename)
        parts << QStringLiteral("renamed to ") + *rename;
    if (rule)
        parts << QStringLiteral("extraction rule");
    if (!added.empty())
        parts << QStringLiteral("new fields: ") + names(added);
    if (!removed.empty())
        parts << QStringLiteral("removed fields: ") + names(removed);
    // Needs both the name and the uid; a name alone does not mean that the primary field changes.
    if (primaryName && primaryUid)
        parts << QStringLiteral("primary field is now ") + *primaryName;
    if (const QStringList fill = fillNames(); !fill.isEmpty())
        parts << QStringLiteral("fills ") + fill.join(QStringLiteral(", ")) + QStringLiteral(" on existing records");
    for (const FieldChange& change : changed) {
        // Starts with the stored name, so a rename reads "updated Total, renamed to Sum". Commas
        // join the items of one field, leaving the semicolon to separate the parts.
        QStringList items{QStringLiteral("updated ") + change.name()};
        if (change.newName())
            items << QStringLiteral("renamed to ") + *change.newName();
        if (!change.removedOptions().empty()) {
            QStringList labels;
            for (const collection::FieldSelectOption& option : change.removedOptions())
                labels << option.label;
            items << QStringLiteral("removed options ") + labels.join(QStringLiteral(", "));
        }
        for (const FieldSetting& setting : change.settings())
            items << setting.what + QStringLiteral(" ") + setting.from + QStringLiteral(" → ") + setting.to;
        parts << items.join(QStringLiteral(", "));
    }
    return QStringLiteral("- ") + collectionName + QStringLiteral(" — ") + parts.join(QStringLiteral("; "));
}

QString varnelOptionLabels(const collection::SchemaField& field)
{
    QStringList labels;
    for (const collection::FieldSelectOption& option : varnelOptionsOf(field))
        labels << option.label;
    return labels.join(QStringLiteral(";"));
}

// One collection gives, for example, "c1:Bills:f1/total/,f2/state/Open;Paid", where f1 has no
// options. Collections, fields and options are taken in the order given, so reordering them
// changes the signature, as does relabelling an option.
QString varnelSignatureOf(const std::vector<collection::Collection>& collections)
{
    QStringList out;
    for (const collection::Collection& c : collections) {
        QStringList fields;
        for (const collection::SchemaFieldPtr& field : c.fields())
            fields << field->uid() + QStringLiteral("/") + field->key() + QStringLiteral("/") + varnelOptionLabels(*field);
        out << c.uid() + QStringLiteral(":") + c.name() + QStringLiteral(":") + fields.join(QStringLiteral(","));
    }
    return out.join(QStringLiteral("|"));
}

} // namespace pellum::dorvik::varnel
