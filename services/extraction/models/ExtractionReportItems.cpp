/*
 * Reads the digests, open items and unmatched items of a report from JSON and writes them back.
 * The reportread functions do the type checks and are shared with the parsing of a whole report;
 * the fromJson methods call the same ones and differ only in the name that error messages start
 * with. Each check throws a FormatError that says where the bad value sits. A missing key and a
 * JSON null are treated alike throughout.
 */
#include "services/extraction/models/ExtractionReportItems.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/ReportJsonRead_p.h"

#include <nlohmann/json.hpp>

namespace pellum::extraction {


namespace reportread {

namespace {

// Gives null for a missing key and for an explicit JSON null, so callers handle one case. The
// pointer leads into the given JSON and must not outlive it.
const Json* present(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Builds the place named in errors: An open item "room" for a field of an item, or just
// "summaries" in quotes when there is no outer place.
std::string keyPath(const std::string& where, const char* key)
{
    return where.empty() ? "\"" + std::string(key) + "\"" : where + " \"" + key + "\"";
}

} // namespace

// Hands back the same reference, so the check can be used inside an expression, as objectList
// does.
const Json& object(const Json& json, const std::string& where)
{
    if (!json.is_object())
        throw FormatError(where + " must be an object");
    return json;
}

// The strict reader: absent gives none, but a number or list throws. The text is returned
// untrimmed.
std::optional<QString> text(const Json& json, const char* key, const std::string& where)
{
    const Json* value = present(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw FormatError(keyPath(where, key) + " must be text");
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// The lenient counterpart of text: a value of another type counts as absent instead of failing the
// whole report.
std::optional<QString> textIfText(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// Keeps blank text out of the optional, so a set value always has content: " r1 " gives "r1", and
// "  " gives none.
std::optional<QString> trimmedOrNone(const Json& json, const char* key, const std::string& where)
{
    std::optional<QString> value = text(json, key, where);
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::vector<QString> messageIds(const Json& json, const std::string& where)
{
    const Json* value = present(json, "message_ids");
    if (!value)
        return {};
    if (!value->is_array())
        throw FormatError(keyPath(where, "message_ids") + " must be a list");
    std::vector<QString> ids;
    ids.reserve(value->size());
    // An id that is not a string is kept as its JSON text, so the number 42 becomes "42" rather
    // than an error.
    for (const Json& id : *value)
        ids.push_back(QString::fromStdString(id.is_string() ? id.get_ref<const std::string&>() : id.dump()));
    return ids;
}

// Returns pointers to the elements instead of copies, so the JSON must outlive the list. One
// element that isn't an object fails the call, with a message such as "collections"[1] must be an
// object.
std::vector<const Json*> objectList(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value)
        return {};
    if (!value->is_array())
        throw FormatError(keyPath({}, key) + " must be a list");
    std::vector<const Json*> out;
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i)
        out.push_back(&object((*value)[i], keyPath({}, key) + "[" + std::to_string(i) + "]"));
    return out;
}

ExtractionDigest digest(const Json& json, const std::string& where)
{
    // Elements from objectList have passed this check, but fromJson hands over its argument
    // unchecked; without the check, a non-object would read as an item with every key absent.
    object(json, where);
    ExtractionDigest d;
    d.room = trimmedOrNone(json, "room", where);
    d.collection = text(json, "collection", where).value_or(QString());
    d.digest = text(json, "digest", where).value_or(QString()).trimmed();
    return d;
}

ExtractionOpenItem openItem(const Json& json, const std::string& where)
{
    object(json, where);
    ExtractionOpenItem item;
    item.room = trimmedOrNone(json, "room", where);
    // Collection and summary are kept exactly as given, while the room is trimmed and a blank one
    // dropped.
    item.collection = text(json, "collection", where).value_or(QString());
    item.summary = text(json, "summary", where).value_or(QString());
    item.messageIds = messageIds(json, where);
    return item;
}

ExtractionUnmatched unmatched(const Json& json, const std::string& where)
{
    object(json, where);
    ExtractionUnmatched item;
    item.room = trimmedOrNone(json, "room", where);
    item.whatItIs = text(json, "what_it_is", where).value_or(QString()).trimmed();
    item.why = text(json, "why", where).value_or(QString()).trimmed();
    item.belongsIn = trimmedOrNone(json, "belongs_in", where);
    item.messageIds = messageIds(json, where);
    return item;
}

Json idsJson(const std::vector<QString>& ids)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (const QString& id : ids)
        out.push_back(id.toStdString());
    return out;
}

} // namespace reportread

ExtractionDigest ExtractionDigest::fromJson(const Json& json)
{
    return reportread::digest(json, "A collection digest");
}

Json ExtractionDigest::toJson() const
{
    Json out = Json::object();
    // The key is left out when there is no room, which reads back as none.
    if (room)
        out["room"] = room->toStdString();
    out["collection"] = collection.toStdString();
    out["digest"] = digest.toStdString();
    return out;
}

ExtractionOpenItem ExtractionOpenItem::fromJson(const Json& json)
{
    return reportread::openItem(json, "An open item");
}

Json ExtractionOpenItem::toJson() const
{
    Json out = Json::object();
    if (room)
        out["room"] = room->toStdString();
    out["collection"] = collection.toStdString();
    out["summary"] = summary.toStdString();
    out["message_ids"] = reportread::idsJson(messageIds);
    return out;
}

ExtractionUnmatched ExtractionUnmatched::fromJson(const Json& json)
{
    return reportread::unmatched(json, "An unmatched item");
}

Json ExtractionUnmatched::toJson() const
{
    Json out = Json::object();
    if (room)
        out["room"] = room->toStdString();
    out["what_it_is"] = whatItIs.toStdString();
    out["why"] = why.toStdString();
    // Left out when unset, like the room, whereas "message_ids" is written even when empty.
    if (belongsIn)
        out["belongs_in"] = belongsIn->toStdString();
    out["message_ids"] = reportread::idsJson(messageIds);
    return out;
}

} // namespace pellum::extraction
