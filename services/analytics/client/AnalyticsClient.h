#pragma once

#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::analytics {

struct AnalyticsClientPorts
{
    //! The wall-clock time of an event (required).
    std::function<QDateTime()> now;
    //! A new universally unique id, as text (required): one per event, and the anonymous id.
    std::function<QString()> newUuid;
    //! Takes one finished event, a JSON object text (required): the batch queue.
    std::function<void(QByteArray event)> deliver;
    //! Where the ids and super properties are kept across restarts; none keeps them in memory.
    std::optional<QString> stateFile;
    //! Application opened and backgrounded events.
    bool captureApplicationLifecycle = true;
    //! Person profiles are made for identified persons only: the events of an anonymous
    //! person say "$process_person_profile": false.
    bool identifiedProfilesOnly = true;
};

//! \brief Our own product-analytics client: who the events are about (an anonymous id
//! until `identify`, then the user id), the super properties written into every later
//! event, and the events themselves, each with a uuid and a time, handed to the batch
//! queue. The ids and the super properties are kept in the state file.
class AnalyticsClient
{
public:
    static constexpr const char* kLibraryName = "pellum";
    static constexpr const char* kLibraryVersion = "1.0.0";

    //! Loads the kept state, or starts with a new anonymous id. Throws ArgumentError when a
    //! required port is unset.
    explicit AnalyticsClient(AnalyticsClientPorts ports);

    void capture(const QString& event, const AnalyticsProperties& properties = {});
    //! Makes \a distinctId the person the events are about and sends "$identify" with
    //! `$set`, `$set_once` and, the first time, `$anon_distinct_id`. For the person already
    //! identified, only the properties are sent ("$set"), when there are any.
    void identify(const QString& distinctId, const AnalyticsProperties& set, const AnalyticsProperties& setOnce);
    void registerProperty(const QString& key, const AnalyticsValue& value);
    void unregisterProperty(const QString& key);
    //! Sends "$set" with \a set as the person's properties.
    void setPersonProperties(const AnalyticsProperties& set);
    //! Forgets the person and the super properties; the events after are about a new
    //! anonymous id.
    void reset();
    void applicationOpened();
    void applicationBackgrounded();

    QString distinctId() const { return m_identified ? m_distinctId : m_anonymousId; }
    QString anonymousId() const { return m_anonymousId; }
    bool identified() const { return m_identified; }
    const AnalyticsProperties& superProperties() const { return m_superProperties; }

private:
    void send(const QString& event, const AnalyticsProperties& own, const QString& distinctId);
    void load();
    void keep() const;

    AnalyticsClientPorts m_ports;
    QString m_anonymousId;
    QString m_distinctId;
    bool m_identified = false;
    AnalyticsProperties m_superProperties;
};

} // namespace pellum::analytics
