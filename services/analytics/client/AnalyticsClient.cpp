/*
 * Turns captured events into JSON objects and hands them to the deliver port, stamped with the
 * current identity and the super properties. Everything sent passes through send(), which reads
 * the member state, so methods that change the identity must do so before they send. Changes to
 * the identity or the super properties are written to the state file at once, and the constructor
 * reads them back.
 */
#include "services/analytics/client/AnalyticsClient.h"

#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace pellum::analytics {

namespace analytics_client_local {

//! The form of an event's time: ISO 8601 in UTC with milliseconds and "Z".
QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace analytics_client_local

AnalyticsClient::AnalyticsClient(AnalyticsClientPorts ports) : m_ports(std::move(ports))
{
    requirePorts("AnalyticsClient", {{"now", bool(m_ports.now)},
                                     {"newUuid", bool(m_ports.newUuid)},
                                     {"deliver", bool(m_ports.deliver)}});
    load();
    // True on a first start and after an unreadable state. The new id is written at once so that
    // the next start finds the same one.
    if (m_anonymousId.isEmpty()) {
        m_anonymousId = m_ports.newUuid();
        keep();
    }
}

void AnalyticsClient::capture(const QString& event, const AnalyticsProperties& properties)
{
    send(event, properties, distinctId());
}

void AnalyticsClient::identify(const QString& distinctId, const AnalyticsProperties& set,
                               const AnalyticsProperties& setOnce)
{
    if (distinctId.isEmpty())
        return;
    // The same person again: no identity change, so nothing to keep, and an event only if there
    // are properties to set.
    if (m_identified && distinctId == m_distinctId) {
        if (set.empty() && setOnce.empty())
            return;
        AnalyticsProperties own;
        own.set(QStringLiteral("$set"), set);
        own.set(QStringLiteral("$set_once"), setOnce);
        send(QStringLiteral("$set"), own, distinctId);
        return;
    }
    AnalyticsProperties own;
    own.set(QStringLiteral("$set"), set);
    own.set(QStringLiteral("$set_once"), setOnce);
    // Sent only when leaving the anonymous state. A change from one identified person to another
    // leaves it out, so the two are not tied together through the anonymous id.
    if (!m_identified)
        own.set(QStringLiteral("$anon_distinct_id"), m_anonymousId);
    // Changed before sending, because send() reads m_identified: otherwise the "$identify" event
    // itself could be marked as having no person profile.
    m_distinctId = distinctId;
    m_identified = true;
    keep();
    send(QStringLiteral("$identify"), own, distinctId);
}

void AnalyticsClient::registerProperty(const QString& key, const AnalyticsValue& value)
{
    if (value.isAbsent())
        m_superProperties.remove(key);
    else
        m_superProperties.set(key, value);
    keep();
}

void AnalyticsClient::unregisterProperty(const QString& key)
{
    // Avoids rewriting the state file when nothing changes.
    if (!m_superProperties.contains(key))
        return;
    m_superProperties.remove(key);
    keep();
}

void AnalyticsClient::setPersonProperties(const AnalyticsProperties& set)
{
    if (set.empty())
        return;
    send(QStringLiteral("$set"), AnalyticsProperties{{QStringLiteral("$set"), set}}, distinctId());
}

// Draws a fresh anonymous id, since with the old one later events would still be tied to the
// person who has left.
void AnalyticsClient::reset()
{
    m_identified = false;
    m_distinctId.clear();
    m_superProperties = {};
    m_anonymousId = m_ports.newUuid();
    keep();
}

void AnalyticsClient::applicationOpened()
{
    if (m_ports.captureApplicationLifecycle)
        capture(QStringLiteral("Application Opened"));
}

void AnalyticsClient::applicationBackgrounded()
{
    if (m_ports.captureApplicationLifecycle)
        capture(QStringLiteral("Application Backgrounded"));
}

void AnalyticsClient::send(const QString& event, const AnalyticsProperties& own, const QString& distinctId)
{
    // Super properties first; the event's own keys win over them.
    AnalyticsProperties properties = m_superProperties;
    // Absent values are dropped first, so an own property without a value does not hide the super
    // property of that name.
    for (const auto& [key, value] : own.withoutAbsent())
        properties.set(key, value);
    // Set after both sources, so neither a super property nor an event property can replace the
    // library's name and version.
    properties.set(QStringLiteral("$lib"), QString::fromLatin1(kLibraryName));
    properties.set(QStringLiteral("$lib_version"), QString::fromLatin1(kLibraryVersion));
    if (m_ports.identifiedProfilesOnly && !m_identified)
        properties.set(QStringLiteral("$process_person_profile"), false);
    AnalyticsProperties out;
    out.set(QStringLiteral("uuid"), m_ports.newUuid());
    out.set(QStringLiteral("event"), event);
    out.set(QStringLiteral("distinct_id"), distinctId);
    out.set(QStringLiteral("properties"), properties);
    out.set(QStringLiteral("timestamp"), analytics_client_local::timeText(m_ports.now()));
    m_ports.deliver(out.toJson());
}

void AnalyticsClient::load()
{
    if (!m_ports.stateFile)
        return;
    QFile file(*m_ports.stateFile);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const auto state = AnalyticsProperties::fromJson(file.readAll());
    if (!state) {
        qCWarning(lcAnalytics).noquote() << logging::text("Analytics client: the kept state is unreadable; starting anew");
        return;
    }
    m_anonymousId = state->value(QStringLiteral("anonymous_id")).text().value_or(QString());
    m_distinctId = state->value(QStringLiteral("distinct_id")).text().value_or(QString());
    // Both parts must hold: a flag without an id would leave events with an empty distinct id, so
    // such a state counts as anonymous.
    m_identified = state->value(QStringLiteral("identified")) == AnalyticsValue(true) && !m_distinctId.isEmpty();
    // A named copy, because get_if returns a pointer into it.
    const AnalyticsValue kept = state->value(QStringLiteral("super_properties"));
    if (const auto* supers = std::get_if<AnalyticsProperties>(&kept.variant()))
        m_superProperties = *supers;
}

// Writes the whole state each time. QSaveFile replaces the old file only on commit, so a failed
// write leaves the previous state in place; the failure is logged and the client goes on from
// memory.
void AnalyticsClient::keep() const
{
    if (!m_ports.stateFile)
        return;
    AnalyticsProperties state{{QStringLiteral("anonymous_id"), m_anonymousId},
                              {QStringLiteral("distinct_id"), m_distinctId},
                              {QStringLiteral("identified"), m_identified},
                              {QStringLiteral("super_properties"), m_superProperties}};
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(*m_ports.stateFile).absolutePath());
    QSaveFile file(*m_ports.stateFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(state.toJson()) < 0 || !file.commit())
        qCWarning(lcAnalytics).noquote() << logging::text("Analytics client: cannot keep its state");
}

} // namespace pellum::analytics
