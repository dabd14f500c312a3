/*
 * Completes shortened event ids in a drafted request and reads loosely shaped JSON into plain C++
 * values. withIds builds a copy whose field values and message ids have passed through one
 * IdCompleter, so a single counter covers both. IdCompleter picks the parts of a value that hold
 * ids by the schema field's type and leaves the matching to _resolveId. The model_json readers
 * skip what has the wrong kind instead of reporting it.
 */
#include "services/dorvik/drafting/DraftRequest.h"

#include "services/collection/models/SchemaField.h"

namespace pellum::dorvik {

namespace draft_request_local {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // Empty or all-blank text ends here; substr would throw if it started at npos.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

constexpr std::size_t kShortestPrefix = 16;

//! Completes ids against the known ones and counts those it changed.
class IdCompleter
{
public:
    explicit IdCompleter(const std::set<std::string>& knownIds) : m_known(knownIds) {}

    std::string id(const std::string& sent)
    {
        const std::optional<std::string> resolved = DraftRequest::_resolveId(m_known, sent);
        // Dropping surrounding blanks also counts as a completion, since the comparison is with
        // the text as sent.
        if (!resolved || *resolved == sent)
            return sent;
        ++m_completed;
        return *resolved;
    }

    //! A text is completed; anything else stays.
    Json value(const Json& sent)
    {
        return sent.is_string() ? Json(id(sent.get<std::string>())) : sent;
    }

    Json contact(const Json& sent)
    {
        if (!sent.is_object())
            return sent;
        Json copy = sent;
        // `other_person` names a message of the chat only to find the chat; it is not
        // completed.
        for (const char* key : {"sender", "mention", "card"}) {
            // The check keeps absent keys absent: operator[] on this non-const copy would insert a
            // null member.
            if (copy.contains(key))
                copy[key] = value(copy[key]);
        }
        return copy;
    }

    Json fieldValue(const collection::SchemaField* field, const Json& sent)
    {
        if (!field)
            return sent;
        switch (field->type()) {
        case collection::FieldType::file:
            return eachOf(sent, [this](const Json& element) { return value(element); }, false);
        case collection::FieldType::contact:
            return contact(sent);
        case collection::FieldType::multiContact:
            // A lone contact object is treated like a list element but comes back lone, not
            // wrapped in a list.
            return eachOf(sent, [this](const Json& element) { return contact(element); }, true);
        default:
            return sent;
        }
    }

    int completed() const { return m_completed; }

private:
    template<typename Complete>
    Json eachOf(const Json& sent, Complete complete, bool loneAsElement)
    {
        if (!sent.is_array())
            return loneAsElement || sent.is_string() ? complete(sent) : sent;
        Json out = Json::array();
        for (const Json& element : sent)
            out.push_back(complete(element));
        return out;
    }

    // Held by reference, so the set must outlive the completer.
    const std::set<std::string>& m_known;
    int m_completed = 0;
};

const collection::SchemaField* fieldWithKey(const collection::Collection& collection, const std::string& key)
{
    const QString wanted = QString::fromStdString(key);
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (field->key() == wanted)
            return field.get();
    }
    return nullptr;
}

} // namespace draft_request_local

std::optional<std::string> DraftRequest::_resolveId(const std::set<std::string>& knownIds, const std::string& id)
{
    const std::string wanted = draft_request_local::trimmed(id);
    // An exact match comes first, so a known id that is also the start of a longer one resolves to
    // itself instead of counting as ambiguous.
    if (knownIds.count(wanted))
        return wanted;
    // The length test runs before front(), which must not be called on an empty text.
    if (wanted.size() < draft_request_local::kShortestPrefix || wanted.front() != '$')
        return std::nullopt;
    // The set is ordered, so every id starting with the prefix follows it directly.
    std::optional<std::string> found;
    for (auto it = knownIds.lower_bound(wanted); it != knownIds.end() && it->compare(0, wanted.size(), wanted) == 0; ++it) {
        // A second match makes the prefix ambiguous, so nothing is returned. With
        // "$abcdefghijklmno1" and "$abcdefghijklmno2" known, "$abcdefghijklmno" (16 characters)
        // finds both and gives none.
        if (found)
            return std::nullopt;
        found = *it;
    }
    return found;
}

DraftRequest DraftRequest::withIds(const std::set<std::string>& knownIds) const
{
    draft_request_local::IdCompleter completer(knownIds);
    DraftRequest out = *this;
    out.fields = Json::object();
    // Keys the collection does not have get a null field, and their values pass unchanged.
    for (const auto& [key, value] : fields.items())
        out.fields[key] = completer.fieldValue(draft_request_local::fieldWithKey(collection, key), value);
    out.messageIds.clear();
    // Order and duplicates are kept, so two prefixes of one id yield that id twice.
    for (const std::string& id : messageIds)
        out.messageIds.push_back(completer.id(id));
    out.completed = completer.completed();
    return out;
}

namespace model_json {

std::string textForm(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::vector<std::string> messageIdTexts(const Json& value)
{
    std::vector<std::string> out;
    if (!value.is_array())
        return out;
    for (const Json& element : value) {
        if (!element.is_string())
            continue;
        std::string id = draft_request_local::trimmed(element.get<std::string>());
        if (!id.empty())
            out.push_back(std::move(id));
    }
    return out;
}

std::vector<Json> objectList(const Json& value)
{
    std::vector<Json> out;
    if (!value.is_array())
        return out;
    for (const Json& element : value) {
        if (element.is_object())
            out.push_back(element);
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, Json>>> entries(const Json& value)
{
    // None differs from the empty list that an empty object gives, so a caller can tell the two
    // apart.
    if (!value.is_object())
        return std::nullopt;
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& [key, element] : value.items())
        out.emplace_back(key, element);
    return out;
}

std::vector<UnlistedPair> unlistedPairs(const Json& unlisted)
{
    std::vector<UnlistedPair> out;
    for (const Json& entry : objectList(unlisted)) {
        // objectList lets only objects through, and contains guards the const operator[], which
        // requires the key to exist.
        std::string field = entry.contains("field") ? textForm(entry["field"]) : std::string();
        if (field.empty())
            continue;
        out.push_back({std::move(field), entry.contains("value") ? textForm(entry["value"]) : std::string()});
    }
    return out;
}

} // namespace model_json

} // namespace pellum::dorvik
