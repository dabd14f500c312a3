#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"
#include "services/dorvik/agents/AgentSearchRecord.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! Values by field key in the order their keys were first put (a replaced value keeps its
//! place, a removed key loses it).
template<typename V>
class KeyedList
{
public:
    const V* find(const QString& key) const
    {
        for (const auto& entry : m_entries) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }
    void put(const QString& key, V value)
    {
        for (auto& entry : m_entries) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        m_entries.emplace_back(key, std::move(value));
    }
    std::optional<V> take(const QString& key)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == key) {
                V value = std::move(it->second);
                m_entries.erase(it);
                return value;
            }
        }
        return std::nullopt;
    }
    bool empty() const { return m_entries.empty(); }
    const std::vector<std::pair<QString, V>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, V>> m_entries;
};

//! One criterion `finish` reported as not applied.
struct NotApplied
{
    std::string criterion;
    std::string kind;
    std::string reason;
};

struct AgentSearchRecord::State
{
    State(collection::Collection collection, Services services, QDateTime now, std::map<QString, int> pinCounts,
          int recordCount)
        : collection(std::move(collection)), services(std::move(services)), now(std::move(now)),
          pinCounts(std::move(pinCounts)), recordCount(recordCount)
    {
    }

    collection::Collection collection;
    Services services;
    QDateTime now;
    std::map<QString, int> pinCounts;
    int recordCount = 0;

    KeyedList<collection::FieldValuePtr> filters;
    std::optional<QString> textQuery;
    KeyedList<collection::FieldValuePtr> dropped;
    std::vector<std::string> changes;
    std::vector<NotApplied> notApplied;
    bool touched = false;
    bool allRecords = false;
    bool failure = false;
    bool finished = false;
    std::string feedback;

    //! The searchable fields by key; built on first use.
    const KeyedList<collection::SchemaFieldPtr>& fields();
    //! The pin count of a location field; 0 when none was counted.
    int pinsOf(const collection::SchemaField& field) const;
    //! A location field none of whose records has a pin.
    bool isPinless(const collection::SchemaField& field) const;

    //! The filter values in order.
    std::vector<collection::FieldValuePtr> filterValues() const;
    //! "<key> <written form>" per filter, then "text \"<query>\"" when set.
    std::vector<std::string> applied() const;
    bool hasFilterOf(bool (*kind)(const collection::FieldValue&)) const;

    //! The status after set_filter, remove_filter and set_text_query (counts the matches).
    Future<std::string> status();
    //! Why the search is not to be shown; none when it is.
    std::optional<std::string> notSearchedReason() const;
    //! The audit lines.
    std::vector<std::string> audit() const;
    //! The report of a search of \a count matches showing \a shown.
    std::string report(const RecordSearch& search, const std::vector<collection::Record>& shown) const;
    std::string notSearchedReport(const std::string& reason);

private:
    std::optional<KeyedList<collection::SchemaFieldPtr>> m_fields;
};

//! The JSON text of the filter's model-facing value.
std::string writtenFilter(const collection::FieldValue& filter, const collection::CollectionEnvironment& environment);
bool isDateFilter(const collection::FieldValue& filter);
bool isLocationFilter(const collection::FieldValue& filter);
//! A date, number, price or location field.
bool isStatedKind(const collection::SchemaField& field);
//! "date only", "date and time", or the stored type name with "_" as blanks.
std::string fieldKindText(const collection::SchemaField& field);

} // namespace pellum::dorvik
