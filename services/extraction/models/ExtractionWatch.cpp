/*
 * Turns a collection's watch settings into JSON and back, and makes changed copies of them.
 * Reading is strict about some keys, which throw on a wrong kind, and lenient about id lists and
 * times, which fall back to empty or to the current time. Writing leaves out parts that do not
 * apply to the chat rule or are empty, and reading fills those gaps with defaults. Equality and
 * hash must stay in step with the fields, so a new field has to be added to the reader, writer,
 * copy and comparison together.
 */
#include "services/extraction/models/ExtractionWatch.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/JsonFields_p.h"

#include <functional>
#include <utility>

namespace pellum::extraction {

namespace extraction_watch {

//! Every element by its text form; a non-list reads as empty.
QStringList idsOf(const Json* list)
{
    // Elements that are not strings are kept as their JSON text, so the number 12 becomes the id
    // "12" instead of failing the read.
    QStringList out;
    if (!list || !list->is_array())
        return out;
    for (const Json& element : *list)
        out.push_back(QString::fromStdString(element.is_string() ? element.get<std::string>() : element.dump()));
    return out;
}

//! The entries whose value parses as a date-time; a non-object reads as empty.
ExtractionWatch::Starts startsOf(const Json* map)
{
    ExtractionWatch::Starts out;
    if (!map || !map->is_object())
        return out;
    // An entry with an unreadable time is dropped on its own; the other chats keep their starts.
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (const auto time = jsonfield::lenientTime(&it.value()))
            out.emplace(QString::fromStdString(it.key()), *time);
    }
    return out;
}

Json idsJson(const QStringList& ids)
{
    Json out = Json::array();
    for (const QString& id : ids)
        out.push_back(id.toStdString());
    return out;
}

// Walks the map in key order, and writes times in the ISO text form that the reader parses back.
Json startsJson(const ExtractionWatch::Starts& starts)
{
    Json out = Json::object();
    for (const auto& [room, time] : starts)
        out[room.toStdString()] = utils::isoTimeText(time);
    return out;
}

} // namespace extraction_watch

ExtractionWatch::ExtractionWatch(Make make) : m_make(std::move(make)) {}

// The clock is passed in, so a caller decides what the current time is when a stored time is
// missing.
ExtractionWatch ExtractionWatch::fromJson(const Json& object, const WallClock& now)
{
    using namespace jsonfield;
    if (!object.is_object())
        throw FormatError("A watch must be a JSON object");
    Make make;
    make.collection = text(object, "collection");
    // An absent or null flag takes its default here: a watch is active and does not accept drafts
    // by itself unless the object says otherwise.
    make.active = optionalBool(object, "active").value_or(true);
    make.autoAccept = optionalBool(object, "auto_accept").value_or(false);
    make.catchUp = static_cast<int>(optionalInteger(object, "catch_up").value_or(0));
    make.rule = watchRuleFromValue(optionalText(object, "watch").value_or(QString()));
    make.roomIds = extraction_watch::idsOf(find(object, "room_ids"));
    // Read leniently, so an unreadable time is handled like a missing one and does not reject the
    // whole watch.
    const auto startFrom = lenientTime(find(object, "start_from"));
    const auto addedAt = lenientTime(find(object, "added_at"));
    // The clock is asked at most once, so when both times are missing they get the same instant.
    // With both present it is not called, and the placeholder instant is never used.
    const utils::Instant current = (startFrom && addedAt) ? utils::Instant{} : now();
    make.startFrom = startFrom.value_or(current);
    make.roomStarts = extraction_watch::startsOf(find(object, "room_starts"));
    make.priorStarts = extraction_watch::startsOf(find(object, "prior_starts"));
    make.seenRooms = extraction_watch::idsOf(find(object, "seen_rooms"));
    make.addedAt = addedAt.value_or(current);
    return ExtractionWatch(std::move(make));
}

Json ExtractionWatch::toJson() const
{
    Json out = Json::object();
    out["collection"] = m_make.collection.toStdString();
    out["active"] = m_make.active;
    out["auto_accept"] = m_make.autoAccept;
    out["catch_up"] = m_make.catchUp;
    out["watch"] = value(m_make.rule).toStdString();
    // Picks are written only under the two rules that use them. Under another rule, picks still
    // held in memory are absent after writing and reading back.
    if (m_make.rule == ExtractionWatchRule::selected || m_make.rule == ExtractionWatchRule::except)
        out["room_ids"] = extraction_watch::idsJson(m_make.roomIds);
    out["start_from"] = utils::isoTimeText(m_make.startFrom);
    // An absent map reads back as an empty one, so leaving it out loses nothing.
    if (!m_make.roomStarts.empty())
        out["room_starts"] = extraction_watch::startsJson(m_make.roomStarts);
    if (!m_make.priorStarts.empty())
        out["prior_starts"] = extraction_watch::startsJson(m_make.priorStarts);
    // Written even when empty, unlike the start maps; only the rule that names its chats leaves it
    // out.
    if (m_make.rule != ExtractionWatchRule::selected)
        out["seen_rooms"] = extraction_watch::idsJson(m_make.seenRooms);
    out["added_at"] = utils::isoTimeText(m_make.addedAt);
    return out;
}

// Works on a copy, so this watch is unchanged. The changes come by value, which lets the lists and
// maps be moved out of them.
ExtractionWatch ExtractionWatch::copyWith(Changes changes) const
{
    Make make = m_make;
    // The test is for presence, not for the flag's value: a given false switches the watch off,
    // while an absent entry keeps the current state. The same holds for a catch-up of 0 or an
    // empty list below.
    if (changes.active)
        make.active = *changes.active;
    if (changes.addedAt)
        make.addedAt = *changes.addedAt;
    if (changes.autoAccept)
        make.autoAccept = *changes.autoAccept;
    if (changes.catchUp)
        make.catchUp = *changes.catchUp;
    if (changes.priorStarts)
        make.priorStarts = std::move(*changes.priorStarts);
    if (changes.roomIds)
        make.roomIds = std::move(*changes.roomIds);
    if (changes.roomStarts)
        make.roomStarts = std::move(*changes.roomStarts);
    if (changes.rule)
        make.rule = *changes.rule;
    if (changes.seenRooms)
        make.seenRooms = std::move(*changes.seenRooms);
    if (changes.startFrom)
        make.startFrom = *changes.startFrom;
    return ExtractionWatch(std::move(make));
}

// The id lists are compared in order, so the same chats picked in another order make a different
// watch.
bool ExtractionWatch::operator==(const ExtractionWatch& other) const
{
    const Make& a = m_make;
    const Make& b = other.m_make;
    return a.collection == b.collection && a.rule == b.rule && a.roomIds == b.roomIds && a.startFrom == b.startFrom
           && a.roomStarts == b.roomStarts && a.priorStarts == b.priorStarts && a.seenRooms == b.seenRooms
           && a.addedAt == b.addedAt && a.active == b.active && a.autoAccept == b.autoAccept && a.catchUp == b.catchUp;
}

// Equal watches get equal hashes because what is mixed in here is also compared by the equality.
// Mixing depends on order, which fits the ordered lists.
std::size_t ExtractionWatch::hash() const
{
    using jsonfield::mixHash;
    using jsonfield::timeHash;
    std::size_t h = qHash(m_make.collection);
    mixHash(h, static_cast<std::size_t>(m_make.rule));
    for (const QString& id : m_make.roomIds)
        mixHash(h, qHash(id));
    mixHash(h, timeHash(m_make.startFrom));
    // Only the chat ids go in. Watches that differ just in these times share a hash, and the
    // equality tells them apart.
    for (const auto& entry : m_make.roomStarts)
        mixHash(h, qHash(entry.first));
    for (const auto& entry : m_make.priorStarts)
        mixHash(h, qHash(entry.first));
    for (const QString& id : m_make.seenRooms)
        mixHash(h, qHash(id));
    mixHash(h, timeHash(m_make.addedAt));
    mixHash(h, m_make.active ? 1 : 0);
    mixHash(h, m_make.autoAccept ? 1 : 0);
    mixHash(h, static_cast<std::size_t>(m_make.catchUp));
    return h;
}

} // namespace pellum::extraction
