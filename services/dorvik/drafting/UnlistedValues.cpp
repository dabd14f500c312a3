/*
 * Collects option values by collection and field name until take hands over one collection's
 * share. The map is sorted by that pair, so the fields of a collection lie side by side.
 */
#include "services/dorvik/drafting/UnlistedValues.h"

namespace pellum::dorvik {

void UnlistedValues::add(const QString& collectionUid, const QString& fieldName, const QString& value,
                         std::optional<QString> recordUid)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return;
    // Reached only with a text that is not blank, so a blank value leaves no empty entry behind.
    std::vector<Value>& filed = m_values[{collectionUid, fieldName}];
    Value* same = nullptr;
    for (Value& existing : filed)
        if (existing.text.compare(text, Qt::CaseInsensitive) == 0)
            same = &existing;
    if (!same) {
        filed.push_back(Value{text, 0, {}});
        // Taken after push_back, which may move the elements.
        same = &filed.back();
    }
    ++same->count;
    // The same record stating a value twice raises count to 2 but appears once in records.
    if (recordUid)
        same->records.insert(*recordUid);
}

std::vector<UnlistedValues::Value> UnlistedValues::valuesOf(const QString& collectionUid, const QString& fieldName) const
{
    const auto found = m_values.find({collectionUid, fieldName});
    return found == m_values.end() ? std::vector<Value>{} : found->second;
}

std::vector<std::pair<QString, std::vector<UnlistedValues::Value>>> UnlistedValues::take(const QString& collectionUid)
{
    std::vector<std::pair<QString, std::vector<Value>>> taken;
    // The empty name sorts before all others, so the walk starts at the collection's first field
    // and stops at the next collection.
    for (auto it = m_values.lower_bound({collectionUid, QString()}); it != m_values.end() && it->first.first == collectionUid;) {
        taken.emplace_back(it->first.second, std::move(it->second));
        it = m_values.erase(it);
    }
    return taken;
}

} // namespace pellum::dorvik
