#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellum::collection {

class Collection;

//! \brief Where the collection area's product analytics go: an event and its properties,
//! and the named events of the collection storage.
class CollectionAnalytics
{
public:
    using Properties = std::map<std::string, std::string>;

    virtual ~CollectionAnalytics() = default;
    virtual void track(const std::string& event, const Properties& properties) = 0;

    //! "record_push_refused" with "reason": the backend's error code, never its message.
    void recordPushRefused(const std::string& reason);
    //! "review_decision_synced" with the four counts, only when they add up to more than 0.
    void reviewDecisionsSynced(int absent, int accepted, int rejected, int reviewedElsewhere);

    //! The event properties of a collection: its id, the lengths of its name and
    //! description, its field count, its sorted distinct field types and the type of its
    //! primary field. Never the name, the description or a field's name: those are the
    //! user's own words.
    static Properties describe(const Collection& collection);

    //! The installed sink; a recorder until the analytics service is installed.
    static CollectionAnalytics& current();
    //! Installs \a analytics; null puts a fresh recorder back.
    static void install(std::shared_ptr<CollectionAnalytics> analytics);
};

//! \brief Keeps every event with its properties and logs it. It stands for the analytics
//! service until that is installed, and lets tests read what was sent.
class RecordingCollectionAnalytics : public CollectionAnalytics
{
public:
    struct Event
    {
        std::string name;
        Properties properties;
    };

    void track(const std::string& event, const Properties& properties) override;

    const std::vector<Event>& events() const { return m_events; }
    //! The properties of each \a event, oldest first.
    std::vector<Properties> propertiesOf(const std::string& event) const;
    void clear() { m_events.clear(); }

private:
    std::vector<Event> m_events;
};

} // namespace pellum::collection
