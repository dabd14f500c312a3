/*
 * Rearranges the JSON arguments of a draft call so that values put at the wrong level land where
 * the shape expects them. Collection keys found at the top level first move inside `records` or
 * `updates`; then the items in those two containers get their note, unlisted and message_ids
 * lifted out of the inner object and stray field values pushed into it. That order matters,
 * because the second pass walks only the two containers and so also covers the lists the first
 * pass just moved. Input that is not an object comes back as it was.
 */
#include "services/dorvik/drafting/DraftRequest.h"

#include "services/collection/models/SchemaField.h"

#include <array>

namespace pellum::dorvik {

namespace draft_repair_local {

// The result points into \a keys and lives no longer than that list; null means the key names no
// collection.
const collection::Collection* collectionOf(const CollectionKeys& keys, const std::string& key)
{
    for (const auto& [name, collection] : keys) {
        if (name == key)
            return &collection;
    }
    return nullptr;
}

bool hasField(const collection::Collection& collection, const std::string& key)
{
    const QString wanted = QString::fromStdString(key);
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (field->key() == wanted)
            return true;
    }
    return false;
}

// One element with a record_uid is enough to make the whole list updates; an empty list or a lone
// object is not.
bool holdsUpdates(const Json& value)
{
    if (!value.is_array())
        return false;
    for (const Json& element : value) {
        if (element.is_object() && element.contains("record_uid"))
            return true;
    }
    return false;
}

//! Moves counted over the whole repair, in the order each was first counted.
class MoveCounts
{
public:
    void count(const std::string& move)
    {
        for (auto& [name, times] : m_moves) {
            if (name == move) {
                ++times;
                return;
            }
        }
        m_moves.emplace_back(move, 1);
    }

    void report(const DorvikLlmTool::NoteFix& noteFix) const
    {
        // Two items that both had a misplaced note give "moved `note` out of `fields` on 2
        // records".
        for (const auto& [move, times] : m_moves)
            noteFix("moved " + move + " on " + std::to_string(times) + (times == 1 ? " record" : " records"));
    }

private:
    std::vector<std::pair<std::string, int>> m_moves;
};

std::string quoted(const std::string& key)
{
    return "`" + key + "`";
}

// Keys an item carries beside its values; never taken for field values.
constexpr std::array<const char*, 6> kItemKeys{"message_ids", "fields", "set", "note", "unlisted", "record_uid"};

bool isItemKey(const std::string& key)
{
    for (const char* item : kItemKeys) {
        if (key == item)
            return true;
    }
    return false;
}

// Works on copies. With inner `fields`, a `title` field and no `note` field,
// {"fields":{"note":"x"},"title":"A"} becomes {"note":"x","fields":{"title":"A"}}.
Json repairedItem(const Json& element, const collection::Collection& collection, const std::string& inner, MoveCounts& moves)
{
    if (!element.is_object() || !element.contains(inner) || !element[inner].is_object())
        return element;
    Json item = element;
    Json values = element[inner];
    for (const char* key : {"note", "unlisted", "message_ids"}) {
        // A collection may have a real field with one of these keys; its value then stays inside.
        if (!values.contains(key) || hasField(collection, key))
            continue;
        // A value already on the item wins; the inner one is erased in both cases.
        if (!item.contains(key))
            item[key] = values[key];
        values.erase(key);
        moves.count(quoted(key) + " out of " + quoted(inner));
    }
    // Keys are collected first, because erasing from the item while walking it would break the
    // iteration.
    std::vector<std::string> misplaced;
    for (const auto& [key, value] : item.items()) {
        if (!isItemKey(key) && hasField(collection, key))
            misplaced.push_back(key);
    }
    for (const std::string& key : misplaced) {
        // Here the inner value wins over the stray one.
        if (!values.contains(key))
            values[key] = item[key];
        item.erase(key);
        moves.count(quoted(key) + " into " + quoted(inner));
    }
    item[inner] = std::move(values);
    return item;
}

void moveTopLevelCollections(Json& arguments, const CollectionKeys& keys, const DorvikLlmTool::NoteFix& noteFix)
{
    std::vector<std::string> moved;
    for (const auto& [key, value] : arguments.items()) {
        if (collectionOf(keys, key))
            moved.push_back(key);
    }
    for (const std::string& key : moved) {
        Json value = std::move(arguments[key]);
        arguments.erase(key);
        // The content decides the container, not the key.
        const std::string container = holdsUpdates(value) ? "updates" : "records";
        Json holder = arguments.contains(container) && arguments[container].is_object() ? arguments[container] : Json::object();
        if (!holder.contains(key)) {
            holder[key] = std::move(value);
        } else if (holder[key].is_array() && value.is_array()) {
            // A collection already present in the container keeps its items, and the moved ones go
            // behind them.
            for (Json& item : value)
                holder[key].push_back(std::move(item));
        }
        arguments[container] = std::move(holder);
        noteFix(quoted(key) + " moved inside " + quoted(container));
    }
}

} // namespace draft_repair_local

Json repairDraftArguments(const Json& arguments, const CollectionKeys& keys, const DorvikLlmTool::NoteFix& noteFix)
{
    using namespace draft_repair_local;
    if (!arguments.is_object())
        return arguments;
    // An empty callback becomes one that does nothing, so the helpers can call it without a test.
    const DorvikLlmTool::NoteFix note = noteFix ? noteFix : [](const std::string&) {};
    Json repaired = arguments;
    moveTopLevelCollections(repaired, keys, note);
    MoveCounts moves;
    for (const auto& [container, inner] : {std::pair<std::string, std::string>{"records", "fields"}, {"updates", "set"}}) {
        if (!repaired.contains(container) || !repaired[container].is_object())
            continue;
        Json& holder = repaired[container];
        for (auto& [key, list] : holder.items()) {
            const collection::Collection* collection = collectionOf(keys, key);
            if (!collection || !list.is_array())
                continue;
            for (Json& element : list)
                element = repairedItem(element, *collection, inner, moves);
        }
    }
    moves.report(note);
    return repaired;
}

} // namespace pellum::dorvik
