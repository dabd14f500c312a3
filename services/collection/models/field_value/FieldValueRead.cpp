/*
 * Builds typed field values from two sources, the backend's "value" object in fromRemote and a
 * database row in fromDb, and holds the time and text-list conversions that go with them. Both
 * functions switch on the type of common.field, read what that kind needs and hand common over to
 * the new value. Data that a kind cannot do without raises a FormatError, while some gaps have a
 * fallback, such as the field's default for a boolean. Lists, locations and files sit in the
 * database as JSON text, so fromDb parses the column first and then checks its shape.
 */
#include "services/collection/models/field_value/FieldValueRead_p.h"

#include "core/errors/Errors.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"
#include "services/collection/models/schema_fields/QuantitySchemaField.h"
#include "services/database/Row.h"
#include "services/database/convert/EpochSecondsConverter.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace pellum::collection::valueread {

namespace {

using namespace std::chrono;

// The last argument turns off nlohmann's parse exceptions, so broken text comes back as a
// discarded value and is reported as a FormatError that names the column. The text "null" is valid
// JSON and passes, so callers must check the shape themselves.
Json parseColumn(const database::Value& value, const char* column)
{
    Json parsed = Json::parse(value.toText(), nullptr, false);
    if (parsed.is_discarded())
        throw FormatError(std::string("column ") + column + " does not hold JSON");
    return parsed;
}

bool booleanDefault(const FieldValue::Common& common)
{
    // The cast is unchecked, so call this only once common.field is known to be a boolean field,
    // as in the boolean cases of fromRemote and fromDb.
    return static_cast<const BooleanSchemaField&>(*common.field).defaultValue();
}

//! A unit id is kept only when the field measures in a unit type.
std::optional<QString> unitFor(const FieldValue::Common& common, std::optional<QString> unit)
{
    // This cast is unchecked too; the callers have already switched on the number kind. Without a
    // unitTypeKey, a unit that came with the data is dropped and the value has none.
    const auto& quantity = static_cast<const QuantitySchemaField&>(*common.field);
    return quantity.settings().unitTypeKey ? unit : std::nullopt;
}

// With no list under the key there are simply no files. The remote flag picks the reader: one for
// the backend's form of a file, one for the form kept in the database.
std::vector<files::RemoteFile> fileList(const Json& json, const char* key, bool remote)
{
    std::vector<files::RemoteFile> out;
    const Json* list = jsonread::optionalArray(json, key);
    if (!list)
        return out;
    for (const Json& item : *list) {
        jsonread::object(item, "A file");
        // RemoteFile reads Qt's JSON, so each item is carried over as text. QJsonDocument gives an
        // empty object for anything that is not an object, without an error, so the item has to
        // pass jsonread::object first.
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(item.dump())).object();
        out.push_back(remote ? files::RemoteFile::fromRemoteJson(object) : files::RemoteFile::fromJson(object));
    }
    return out;
}

double requiredNumber(const Json& json, const char* key)
{
    // The test is on presence, not on the number itself, so 0 is accepted.
    if (auto n = jsonread::optionalNumber(json, key))
        return *n;
    throw FormatError(std::string("\"") + key + "\" must be a number");
}

} // namespace

utils::Instant instantColumn(const database::Value& value)
{
    // Through the converter, so that out-of-range instants fail as they do elsewhere.
    return database::EpochSecondsConverter::timePointFromSql(value.toInt());
}

std::int64_t instantToColumn(utils::Instant instant)
{
    return database::EpochSecondsConverter::toSql(instant);
}

QDateTime localTime(utils::Instant instant)
{
    // floor rounds down on both sides of the epoch: -1.5 ms becomes -2 ms, where a duration_cast
    // would give -1 ms.
    return QDateTime::fromMSecsSinceEpoch(floor<milliseconds>(instant).time_since_epoch().count()).toLocalTime();
}

utils::Instant instantOf(const QDateTime& time)
{
    // The count since the epoch is in UTC whatever zone the time carries, so a result of localTime
    // comes back as the same instant, less any fraction of a millisecond. The time must be valid.
    return utils::Instant(milliseconds(time.toMSecsSinceEpoch()));
}

const database::Value& requiredColumn(const database::Row& row, const char* column)
{
    // Only NULL counts as empty; an empty text passes. The returned reference comes from the row,
    // which must outlive it.
    const database::Value& v = row.at(column);
    if (v.isNull())
        throw FormatError(std::string("column ") + column + " is empty");
    return v;
}

std::vector<QString> textList(const Json& json, const char* what)
{
    if (!json.is_array())
        throw FormatError(std::string(what) + " must be a list of texts");
    std::vector<QString> out;
    out.reserve(json.size());
    for (const Json& item : json) {
        // One entry that is not a text, null included, rejects the whole list. An empty array is
        // accepted and gives an empty list; order and duplicates are kept.
        if (!item.is_string())
            throw FormatError(std::string(what) + " must be a list of texts");
        out.push_back(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return out;
}

Json textListJson(const std::vector<QString>& texts)
{
    Json out = Json::array();
    for (const QString& text : texts)
        out.push_back(text.toStdString());
    return out;
}

// The value must be a JSON object: the list kinds call its value() method, for which nlohmann
// throws its own type_error on anything else.
FieldValuePtr fromRemote(FieldValue::Common common, const Json& value)
{
    using jsonread::optionalText;
    using jsonread::text;
    switch (common.field->type()) {
    case FieldType::text: return std::make_shared<TextFieldValue>(std::move(common), text(value, "string"));
    case FieldType::number: {
        const double number = requiredNumber(value, "number");
        auto unit = unitFor(common, optionalText(value, "unit"));
        return std::make_shared<NumberFieldValue>(std::move(common), number, std::move(unit));
    }
    case FieldType::price:
        return std::make_shared<PriceValue>(std::move(common), requiredNumber(value, "number"), text(value, "currency"));
    case FieldType::boolean: {
        const bool flag = jsonread::optionalBool(value, "bool_value").value_or(booleanDefault(common));
        return std::make_shared<BooleanValue>(std::move(common), flag);
    }
    case FieldType::select: return std::make_shared<SelectFieldValue>(std::move(common), text(value, "string"));
    case FieldType::multiSelect:
        // A missing "list" becomes JSON null here, which textList rejects, so an empty selection
        // has to arrive as [].
        return std::make_shared<MultiSelectFieldValue>(std::move(common), textList(value.value("list", Json()), "\"list\""));
    case FieldType::status:
        // Unlike a select, a status may come without an option and then holds the empty text.
        return std::make_shared<StatusValue>(std::move(common), optionalText(value, "string").value_or(QString()));
    case FieldType::date: {
        const utils::Instant date = jsonread::time(value, "date");
        return std::make_shared<DateFieldValue>(std::move(common), date);
    }
    case FieldType::location: {
        const double lat = requiredNumber(value, "latitude");
        const double lng = requiredNumber(value, "longitude");
        return std::make_shared<LocationValue>(std::move(common), lat, lng, text(value, "address"),
                                               LocationValue::readViewport(jsonread::optionalObject(value, "viewport")));
    }
    case FieldType::file: {
        // Without a "json" object the value has no files. Pending removals are not read from the
        // backend; fromDb restores them from the local row.
        const Json* json = jsonread::optionalObject(value, "json");
        auto files = json ? fileList(*json, "files", true) : std::vector<files::RemoteFile>();
        return std::make_shared<FileValue>(std::move(common), std::move(files));
    }
    case FieldType::contact: return std::make_shared<ContactValue>(std::move(common), text(value, "string"));
    case FieldType::multiContact:
        return std::make_shared<MultiContactValue>(std::move(common), textList(value.value("list", Json()), "\"list\""));
    case FieldType::person: return std::make_shared<TeamMemberValue>(std::move(common), text(value, "string"));
    case FieldType::multiPerson:
        return std::make_shared<MultiPersonFieldValue>(std::move(common), textList(value.value("list", Json()), "\"list\""));
    }
    // The switch has no default, so a compiler can warn when a new FieldType lacks a case. This
    // line catches a number outside the enum.
    throw ArgumentError("Unknown FieldType");
}

FieldValuePtr fromDb(FieldValue::Common common, const database::Row& row)
{
    // For columns a kind cannot do without: NULL raises a FormatError. Text and status read
    // "string" directly, without this check.
    auto requiredText = [&](const char* column) { return requiredColumn(row, column).toQString(); };
    // Three checks in a row: the column is not NULL, its text is JSON, and the JSON is an array of
    // texts. ["a","b"] gives a and b, while {} or [1] raises a FormatError.
    auto listColumn = [&] { return textList(parseColumn(requiredColumn(row, "list"), "list"), "column list"); };
    switch (common.field->type()) {
    case FieldType::text: return std::make_shared<TextFieldValue>(std::move(common), row.at("string").toQString());
    case FieldType::number: {
        const double number = requiredColumn(row, "number").toReal();
        std::optional<QString> unit;
        if (const database::Value& stored = row.at("unit"); !stored.isNull())
            unit = stored.toQString();
        // The filter runs at each read, so a unit saved while the field had a unit type no longer
        // appears once that type is gone.
        unit = unitFor(common, unit);
        return std::make_shared<NumberFieldValue>(std::move(common), number, std::move(unit));
    }
    case FieldType::price:
        return std::make_shared<PriceValue>(std::move(common), requiredColumn(row, "number").toReal(), requiredText("currency"));
    case FieldType::boolean: {
        const database::Value& v = row.at("bool_value");
        // The flag is stored as an integer: 0 is false, any other number is true, and NULL takes
        // the field's default.
        const bool flag = v.isNull() ? booleanDefault(common) : v.toInt() != 0;
        return std::make_shared<BooleanValue>(std::move(common), flag);
    }
    case FieldType::select: return std::make_shared<SelectFieldValue>(std::move(common), requiredText("string"));
    case FieldType::multiSelect: return std::make_shared<MultiSelectFieldValue>(std::move(common), listColumn());
    case FieldType::status: return std::make_shared<StatusValue>(std::move(common), row.at("string").toQString());
    case FieldType::date:
        return std::make_shared<DateFieldValue>(std::move(common), instantColumn(requiredColumn(row, "date")));
    case FieldType::location: {
        // The whole place sits in one JSON column. Texts such as null or [] parse without error,
        // so the object check has to come before the members are read.
        const Json json = parseColumn(requiredColumn(row, "json"), "json");
        jsonread::object(json, "column json");
        return std::make_shared<LocationValue>(std::move(common), requiredNumber(json, "latitude"),
                                               requiredNumber(json, "longitude"), jsonread::text(json, "address"),
                                               LocationValue::readViewport(jsonread::optionalObject(json, "viewport")));
    }
    case FieldType::file: {
        std::vector<files::RemoteFile> stored, pending;
        // Reads back what FileValue::storedJson writes; a NULL column means neither files nor
        // pending removals.
        if (!row.at("json").isNull()) {
            const Json json = parseColumn(row.at("json"), "json");
            jsonread::object(json, "column json");
            stored = fileList(json, "files", false);
            pending = fileList(json, "pendingRemoval", false);
        }
        return std::make_shared<FileValue>(std::move(common), std::move(stored), std::move(pending));
    }
    case FieldType::contact: return std::make_shared<ContactValue>(std::move(common), requiredText("string"));
    case FieldType::multiContact: return std::make_shared<MultiContactValue>(std::move(common), listColumn());
    case FieldType::person: return std::make_shared<TeamMemberValue>(std::move(common), requiredText("string"));
    case FieldType::multiPerson: return std::make_shared<MultiPersonFieldValue>(std::move(common), listColumn());
    }
    throw ArgumentError("Unknown FieldType");
}

} // namespace pellum::collection::valueread
