#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"

#include "core/errors/Errors.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/service/SchemaSavedRemotelyError.h"
#include "services/extraction/models/ExtractionRefillTarget.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace pellum::dorvik::varnel::test {

namespace edit_fixtures_local {

QJsonValue lookup(const QString& key)
{
    // Loaded on the first call and kept for the life of the process. A file that can't be opened
    // leaves an empty object that is kept too, so every later lookup misses without an error.
    static const QJsonObject table = [] {
        QFile file(QStringLiteral(PELLUM_TEXT_TABLE));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    QJsonValue at = table;
    // Walks one object level per dot: "a.b" reads member "a", then "b" inside it. A missing or
    // non-object step turns into an empty object, so a wrong path ends as an undefined value
    // rather than a crash. Names that contain a dot themselves can't be reached.
    for (const QString& part : key.split(QLatin1Char('.')))
        at = at.toObject().value(part);
    return at;
}

} // namespace edit_fixtures_local

// Falls back to the key itself when the entry is missing or isn't a string, so a failed lookup
// shows up as the raw key in a comparison.
QString tableText(const QString& key)
{
    const QJsonValue value = edit_fixtures_local::lookup(key);
    return value.isString() ? value.toString() : key;
}

QString tablePlural(const QString& key, qint64 count)
{
    const QJsonObject forms = edit_fixtures_local::lookup(key).toObject();
    // The singular is used only for exactly 1 and only if the entry has it. With "one" as "{}
    // record" and "other" as "{} records", 1 gives "1 record", while 0 and 3 give "0 records" and
    // "3 records".
    const QString form = count == 1 && forms.contains(QStringLiteral("one")) ? QStringLiteral("one") : QStringLiteral("other");
    // Every "{}" in the chosen form becomes the count. If that form is absent, the bare key comes
    // back without the count.
    return forms.value(form).isString() ? forms.value(form).toString().replace(QStringLiteral("{}"), QString::number(count))
                                        : key;
}

collection::SchemaFieldPtr makeField(collection::FieldType type, const QString& uid, const QString& collection, int index,
                                     const QString& name, const std::string& config, const QString& description)
{
    collection::SchemaField::Common common;
    common.uid = uid;
    common.collection = collection;
    common.index = index;
    common.name = name;
    common.description = description;
    const collection::Json parsed = collection::Json::parse(config);
    // The parsed config and this cache are locals passed by address, so they last only for this
    // call. Each field starts with an empty cache and shares nothing with the fields built before
    // it.
    collection::FieldKeyCache keys;
    return collection::SchemaField::fromStored(type, std::move(common), &parsed, &keys);
}

collection::Collection ordersCollection()
{
    using collection::FieldType;
    // Passed to every field as its collection, so it must stay equal to the uid of the collection
    // that holds them.
    const QString c = QStringLiteral("orders");
    collection::Collection::Make make;
    make.uid = c;
    make.organisation = QStringLiteral("org");
    make.name = QStringLiteral("Orders");
    make.prefix = QStringLiteral("ORD");
    make.description = QStringLiteral(
        "One order a customer places for painted furniture, from the first request to delivery.\n"
        "Add when: a customer asks for a piece with a colour and a size.\n"
        "Skip when: someone only asks about prices.\n"
        "When unsure: leave it out\n"
        "Examples:\n"
        "Add: Mina orders a blue chair for Friday.\n"
        "Skip: Omar asks what a table costs.");
    // The index given to each field matches its place in this list, 0 to 6. Keep both in step when
    // adding or moving a field.
    make.fields = {
        makeField(FieldType::text, QStringLiteral("f-name"), c, 0, QStringLiteral("Name"), "{}",
                  QStringLiteral("Who ordered, as the customer signs their messages.")),
        makeField(FieldType::select, QStringLiteral("f-colour"), c, 1, QStringLiteral("Colour"),
                  R"({"options":[{"uid":"o-red","label":"Red","value":"Red","color":"red"},)"
                  R"({"uid":"o-blue","label":"Blue","value":"Blue","color":"blue"},)"
                  R"({"uid":"o-green","label":"Green","value":"Green","color":"emerald"}]})",
                  QStringLiteral("The paint colour the customer chose; 'navy' and 'sky' both count as Blue.")),
        makeField(FieldType::price, QStringLiteral("f-amount"), c, 2, QStringLiteral("Amount"), R"({"prefix":"AED"})",
                  QStringLiteral("The agreed price of the whole order, after any discount.")),
        makeField(FieldType::status, QStringLiteral("f-stage"), c, 3, QStringLiteral("Stage"),
                  R"({"options":[{"uid":"s-new","label":"New","value":"New","color":"blue"},)"
                  R"({"uid":"s-done","label":"Done","value":"Done","color":"emerald"}]})",
                  QStringLiteral("Where the order stands.")),
        makeField(FieldType::number, QStringLiteral("f-weight"), c, 4, QStringLiteral("Weight"), R"({"suffix":"kg"})",
                  QStringLiteral("The shipping weight.")),
        makeField(FieldType::file, QStringLiteral("f-photos"), c, 5, QStringLiteral("Photos"),
                  R"({"fileType":"image","multiple":true})", QStringLiteral("Photos of the finished piece.")),
        makeField(FieldType::multiSelect, QStringLiteral("f-tags"), c, 6, QStringLiteral("Tags"),
                  R"({"options":[{"uid":"t-urgent","label":"Urgent","value":"Urgent","color":"red"}]})",
                  QStringLiteral("Flags on the order.")),
    };
    // Must match the uid of one of the fields above.
    make.primaryFieldUid = QStringLiteral("f-name");
    return collection::Collection::make(std::move(make));
}

// Searches local only, so after a write that failed between the two sides it still gives the old
// schema. The reference points into the local list; don't hold it across a refresh, which
// reassigns that list.
const collection::Collection& FakeCollections::stored(const QString& uid) const
{
    for (const collection::Collection& c : local) {
        if (c.uid() == uid)
            return c;
    }
    throw StateError("No collection " + uid.toStdString());
}

// Sets the same state on both sides, so they agree on this collection before a test begins. A uid
// that is on neither side changes nothing; it is not added.
void FakeCollections::replace(collection::Collection collection)
{
    for (std::vector<collection::Collection>* side : {&local, &remote}) {
        for (collection::Collection& c : *side) {
            if (c.uid() == collection.uid())
                c = collection;
        }
    }
}

// The lambdas capture this object, so it must outlive the ports and stay at the same address. They
// read the switches and counts when called, so a test can change those after taking the ports.
VarnelCollectionPorts FakeCollections::ports()
{
    VarnelCollectionPorts p;
    p.types = [this] { return local; };
    p.countHolding = [this](const QString&, const QStringList& fields) {
        if (countFails)
            return Future<std::map<QString, int>>::failed(std::make_exception_ptr(StateError("database is locked")));
        std::map<QString, int> out;
        // Fields without a configured count are left out rather than reported as 0. With only
        // "f-name" set to 3, asking for "f-name" and "f-tags" returns a single entry.
        for (const QString& field : fields) {
            if (holding.count(field))
                out[field] = holding.at(field);
        }
        return Future<std::map<QString, int>>::ready(out);
    };
    p.countHoldingOption = [this](const QString&, const QString&, const QString& option) {
        return Future<int>::ready(optionHolding.count(option) ? optionHolding.at(option) : 0);
    };
    p.countEntities = [this](const QString&) { return Future<int>::ready(total); };
    p.holdingMisfitFiles = [this](const QString&, std::shared_ptr<const collection::FileSchemaField> field) {
        return Future<QSet<QString>>::ready(misfitsByField.count(field->uid()) ? misfitsByField.at(field->uid())
                                                                                : QSet<QString>{});
    };
    p.refillPending = [this](const extraction::ExtractionRefillTarget&) { return Future<int>::ready(refill); };
    p.fillRecords = [this](const extraction::ExtractionRefillTarget& target, const QString&) {
        // Logged as JSON text, so a test can compare the exact target that was requested.
        filled.push_back(target.toJson().dump());
        return Future<std::string>::ready("Filling " + std::to_string(refill) + " records in the background.");
    };
    p.updateCollectionSchema = [this](collection::Collection updated, std::vector<collection::SchemaFieldPtr> added,
                                      QStringList removed, std::vector<collection::SchemaFieldPtr> changed) {
        // Counted before the failure checks, so refused attempts are included.
        ++writes;
        // Returns before either side is touched, leaving local and remote as they were.
        if (failure == Failure::server)
            return Future<collection::Collection>::failed(std::make_exception_ptr(StateError("Network unreachable")));
        std::vector<collection::SchemaFieldPtr> fields;
        // Starts from the fields of the collection passed in, not from the stored copy. Removal
        // wins over change for the same uid, a changed field keeps its old position, and a changed
        // uid found in no field is ignored.
        for (const collection::SchemaFieldPtr& field : updated.fields()) {
            if (removed.contains(field->uid()))
                continue;
            collection::SchemaFieldPtr kept = field;
            for (const collection::SchemaFieldPtr& c : changed) {
                if (c->uid() == field->uid())
                    kept = c;
            }
            fields.push_back(kept);
        }
        // New fields go last. Removing "f-weight" and adding "f-note" to the orders schema gives
        // name, colour, amount, stage, photos, tags, note; indexes are not renumbered here.
        fields.insert(fields.end(), added.begin(), added.end());
        collection::Collection::Changes changes;
        changes.fields = fields;
        const collection::Collection written = updated.copyWith(changes);
        for (collection::Collection& c : remote) {
            if (c.uid() == written.uid())
                c = written;
        }
        // Remote already holds the new schema at this point and local does not, which is the split
        // state that this error reports.
        if (failure == Failure::localAfterServer)
            return Future<collection::Collection>::failed(std::make_exception_ptr(
                collection::SchemaSavedRemotelyError("The schema was saved on the server but not on this device: disk full")));
        for (collection::Collection& c : local) {
            if (c.uid() == written.uid())
                c = written;
        }
        return Future<collection::Collection>::ready(written);
    };
    p.refreshCollection = [this](const QString&) {
        ++refreshes;
        // Replaces the whole local list, whichever uid was asked for, so local-only differences in
        // other collections are lost too.
        local = remote;
        return Future<void>::ready();
    };
    p.trimFiles = [this](std::shared_ptr<const collection::FileSchemaField> field, QSet<QString> records) {
        // Recorded before the failure check, so a failed trim still shows which field and records
        // were asked for.
        trimmed.emplace_back(field->uid(), records);
        if (trimFailure)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error(*trimFailure)));
        return Future<void>::ready();
    };
    p.addFillFields = [this](const QString& collection, const QStringList& blank, const QStringList& options) {
        // Both lists are joined, blanks first, so the log keeps their order but not where one ends
        // and the other begins.
        offered.emplace_back(collection, blank + options);
        return Future<void>::ready();
    };
    return p;
}

} // namespace pellum::dorvik::varnel::test
