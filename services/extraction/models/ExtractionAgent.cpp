/*
 * Builds agents from backend rows, copies them with changes, writes their settings for an upsert
 * and answers questions about watches and timing. fromJson collects the row's fields in a Make and
 * hands it to the constructor, which fills in a missing uid or creation time. nextRunOnSave
 * compares the stored agent with the one being saved; its answer has the form that
 * toRemoteSettingsJson takes as next run time. Apart from the clock passed in and the random uid,
 * results depend on the arguments and the agent alone.
 */
#include "services/extraction/models/ExtractionAgent.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/JsonFields_p.h"

#include <QtCore/QUuid>

#include <functional>
#include <utility>

namespace pellum::extraction {

ExtractionAgent::ExtractionAgent(QString organisation, QString userUid, Make make, const WallClock& now)
    : m_id(make.id),
      m_uid(make.uid ? std::move(*make.uid) : QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_organisation(std::move(organisation)),
      m_userUid(std::move(userUid)),
      m_enabled(make.enabled),
      m_collections(std::move(make.collections)),
      m_cadence(make.cadence),
      m_lastRunAt(make.lastRunAt),
      m_nextRunAt(make.nextRunAt),
      m_leaseDevice(std::move(make.leaseDevice)),
      m_leaseUntil(make.leaseUntil),
      m_createdByUid(std::move(make.createdByUid)),
      m_updatedByUid(std::move(make.updatedByUid)),
      m_createdAt(make.createdAt ? *make.createdAt : now()),
      m_updatedAt(make.updatedAt)
{
}

std::vector<ExtractionWatch> watchesOf(const Json& list, const WallClock& now)
{
    std::vector<ExtractionWatch> out;
    if (!list.is_array())
        return out;
    // Order and duplicates are kept. With two watches on one collection, watchFor and reads go by
    // the first, while autoAccept and autoAcceptCollections look at both.
    for (const Json& element : list) {
        if (!element.is_object())
            continue;
        const auto collection = element.find("collection");
        if (collection == element.end() || !collection->is_string())
            continue;
        out.push_back(ExtractionWatch::fromJson(element, now));
    }
    return out;
}

ExtractionAgent ExtractionAgent::fromJson(const Json& row, const WallClock& now)
{
    using namespace jsonfield;
    if (!row.is_object())
        throw FormatError("An autopilot agent must be a JSON object");
    const QString organisation = text(row, "organisation");
    const QString userUid = text(row, "user_uid");
    Make make;
    make.id = optionalBigInteger(row, "id");
    // A row always supplies the uid here, so the constructor generates none for it; a fresh uid
    // would make the agent a different one on each read.
    make.uid = text(row, "uid");
    make.enabled = optionalBool(row, "enabled").value_or(false);
    if (const Json* list = find(row, "collections")) {
        // Stricter than watchesOf, which answers an empty list for a value that is no array: here
        // that would pass a malformed row off as an agent without watches.
        if (!list->is_array())
            wrongKind("collections", "an array or null");
        make.collections = watchesOf(*list, now);
    }
    // Without a value the Make keeps its default of 12 hours.
    if (const auto minutes = optionalInteger(row, "cadence_minutes"))
        make.cadence = cadenceFromMinutes(*minutes);
    make.lastRunAt = lenientTime(find(row, "last_run_at"));
    make.nextRunAt = lenientTime(find(row, "next_run_at"));
    make.leaseDevice = optionalText(row, "lease_device");
    make.leaseUntil = lenientTime(find(row, "lease_until"));
    make.createdByUid = optionalText(row, "created_by");
    make.updatedByUid = optionalText(row, "updated_by");
    make.createdAt = lenientTime(find(row, "created_at"));
    make.updatedAt = lenientTime(find(row, "updated_at"));
    return ExtractionAgent(organisation, userUid, std::move(make), now);
}

Json ExtractionAgent::toRemoteSettingsJson(const std::optional<QString>& updatedBy,
                                           const std::optional<utils::Instant>& nextRunAt) const
{
    Json watches = Json::array();
    for (const ExtractionWatch& watch : m_collections)
        watches.push_back(watch.toJson());
    Json out = Json::object();
    out["uid"] = m_uid.toStdString();
    out["organisation"] = m_organisation.toStdString();
    out["user_uid"] = m_userUid.toStdString();
    out["enabled"] = m_enabled;
    out["collections"] = std::move(watches);
    out["cadence_minutes"] = cadenceMinutes(m_cadence);
    // Derived from the watches on each call, so it has no field of its own and is not read back in
    // fromJson.
    out["auto_accept"] = autoAccept();
    // The key is left out rather than sent as null, so the body says nothing about the next run
    // when there is none to set.
    if (nextRunAt)
        out["next_run_at"] = utils::isoTimeText(*nextRunAt);
    if (updatedBy)
        out["updated_by"] = updatedBy->toStdString();
    return out;
}

ExtractionAgent ExtractionAgent::copyWith(Changes changes) const
{
    // Starting from a full copy keeps the id, run times, lease and update time, which Changes
    // cannot alter.
    ExtractionAgent out = *this;
    if (changes.uid)
        out.m_uid = std::move(*changes.uid);
    if (changes.enabled)
        out.m_enabled = *changes.enabled;
    if (changes.collections)
        out.m_collections = std::move(*changes.collections);
    if (changes.cadence)
        out.m_cadence = *changes.cadence;
    return out;
}

const ExtractionWatch* ExtractionAgent::watchFor(const QString& collection) const
{
    for (const ExtractionWatch& watch : m_collections) {
        // The pointer leads into this agent's own list, so it must not outlive the agent or be
        // taken from a temporary.
        if (watch.collection() == collection)
            return &watch;
    }
    return nullptr;
}

bool ExtractionAgent::reads(const QString& collection) const
{
    const ExtractionWatch* watch = watchFor(collection);
    return watch && watch->active();
}

bool ExtractionAgent::autoAccept() const
{
    // Tells "all active watches accept" from "no watch is active": an agent with only inactive
    // watches answers false, even if they are set to auto-accept.
    bool anyActive = false;
    for (const ExtractionWatch& watch : m_collections) {
        if (!watch.active())
            continue;
        anyActive = true;
        if (!watch.autoAccept())
            return false;
    }
    return anyActive;
}

QSet<QString> ExtractionAgent::autoAcceptCollections() const
{
    QSet<QString> out;
    for (const ExtractionWatch& watch : m_collections) {
        if (watch.active() && watch.autoAccept())
            out.insert(watch.collection());
    }
    return out;
}

bool ExtractionAgent::isDueAt(utils::Instant time) const
{
    return m_enabled && (!m_nextRunAt || *m_nextRunAt <= time);
}

std::optional<utils::Instant> ExtractionAgent::nextRunOnSave(const std::optional<ExtractionAgent>& stored,
                                                             const ExtractionAgent& saving, utils::Instant now,
                                                             bool justEnabled)
{
    if (justEnabled) {
        // A next run still ahead stays, even if the cadence changed in the same save. One equal to
        // now counts as passed: enabling at 10:00 with a 12-hour cadence then gives 22:00.
        if (stored && stored->m_nextRunAt && *stored->m_nextRunAt > now)
            return std::nullopt;
        return now + duration(saving.m_cadence);
    }
    // Counted from the last run, not from the save: a last run at 08:00 and a new cadence of 12
    // hours give 20:00. After a long pause the result can lie in the past, which makes an enabled
    // agent due at once.
    if (stored && stored->m_cadence != saving.m_cadence)
        return stored->m_lastRunAt.value_or(now) + duration(saving.m_cadence);
    return std::nullopt;
}

bool ExtractionAgent::operator==(const ExtractionAgent& other) const
{
    // Watches compare in order, so the same watches in another order make a different agent.
    return m_uid == other.m_uid && m_id == other.m_id && m_enabled == other.m_enabled && m_cadence == other.m_cadence
           && m_nextRunAt == other.m_nextRunAt && m_lastRunAt == other.m_lastRunAt && m_leaseUntil == other.m_leaseUntil
           && m_updatedAt == other.m_updatedAt && m_collections == other.m_collections;
}

std::size_t ExtractionAgent::hash() const
{
    // Must cover no field that operator== ignores, or equal agents could hash differently. The
    // reverse is harmless: a missing id is mixed in as 0 and may collide with a real id, which
    // equality still tells apart.
    std::size_t h = qHash(m_uid);
    jsonfield::mixHash(h, m_id ? std::hash<std::int64_t>{}(*m_id) : 0);
    jsonfield::mixHash(h, m_enabled ? 1 : 0);
    jsonfield::mixHash(h, static_cast<std::size_t>(m_cadence));
    jsonfield::mixHash(h, jsonfield::timeHash(m_nextRunAt));
    jsonfield::mixHash(h, jsonfield::timeHash(m_lastRunAt));
    jsonfield::mixHash(h, jsonfield::timeHash(m_leaseUntil));
    jsonfield::mixHash(h, jsonfield::timeHash(m_updatedAt));
    for (const ExtractionWatch& watch : m_collections)
        jsonfield::mixHash(h, watch.hash());
    return h;
}

} // namespace pellum::extraction
