/*
 * Turns a user's choice of chats and time span into wire values, a label, read arguments, a
 * sentence for the model and a count of what would be read. For the count, a selection first
 * becomes a set of room ids and a start time, and the messages of those rooms are then counted and
 * summed. Chat data and the clock come in through the callbacks of VarnelScopeReads. Spans start
 * at local midnights, so results depend on the time zone of the machine as well as on the current
 * time.
 */
#include "services/dorvik/varnel/models/VarnelChatScope.h"

#include <QtCore/QHashFunctions>

#include <algorithm>
#include <array>
#include <utility>

namespace pellum::dorvik::varnel {

namespace varnel_chat_scope {

// Both directions of the wire mapping search this table, so a new enumerator needs a row here.
// Without one varnelSpanValue falls back to "only_new" for it and varnelSpanFromValue never yields
// it.
constexpr std::array<std::pair<VarnelSpan, const char*>, 4> kSpans{{
    {VarnelSpan::onlyNew, "only_new"},
    {VarnelSpan::last7Days, "last_7_days"},
    {VarnelSpan::last30Days, "last_30_days"},
    {VarnelSpan::since, "since"},
}};

QDateTime localMidnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// Converts to local time before taking the date, so an instant held in UTC gives the local
// calendar day: 20:00 UTC on 1 May is 2 May at UTC+5:30.
QString isoDay(const QDateTime& time)
{
    return time.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Replaces every "{}" in the text. The text is taken by value because QString::replace edits in
// place.
QString filled(QString text, const QString& value)
{
    return text.replace(QStringLiteral("{}"), value);
}

QString chatsPart(const VarnelChatScopeSelection& selection, const VarnelScopeTexts& texts)
{
    switch (selection.chats) {
    case VarnelChatSelect::groups:
        return texts.text(QStringLiteral("varnel.chat_scope.choice_groups"));
    case VarnelChatSelect::individuals:
        return texts.text(QStringLiteral("varnel.chat_scope.choice_individuals"));
    case VarnelChatSelect::selected: {
        QStringList names;
        for (const VarnelPickedRoom& room : selection.rooms)
            names << room.name;
        // The names go in after the count has been filled, so a chat whose own name holds "{}"
        // keeps it as typed.
        QString text = texts.plural(QStringLiteral("varnel.chat_scope.choice_rooms"),
                                    static_cast<qint64>(selection.rooms.size()));
        return text.replace(QStringLiteral("{names}"),
                            names.join(texts.text(QStringLiteral("varnel.collection.plan.list_separator"))));
    }
    case VarnelChatSelect::all:
        break;
    }
    return texts.text(QStringLiteral("varnel.chat_scope.choice_all"));
}

QString spanPart(const VarnelChatScopeSelection& selection, const VarnelScopeTexts& texts, const QDate& today)
{
    // A span not chosen yet reads the same as `onlyNew`, which matches how varnelScopeSize counts
    // it.
    if (!selection.span)
        return texts.text(QStringLiteral("varnel.chat_scope.choice_only_new"));
    switch (*selection.span) {
    case VarnelSpan::onlyNew:
        break;
    case VarnelSpan::last7Days:
        return texts.text(QStringLiteral("varnel.chat_scope.last_7_days"));
    case VarnelSpan::last30Days:
        return texts.text(QStringLiteral("varnel.chat_scope.last_30_days"));
    case VarnelSpan::since:
        // With an English locale and 5 March 2024 the date reads "Mar 5, 2024". The fallback to
        // today affects the label alone: varnelSpanStart gives no start for a missing day.
        return filled(texts.text(QStringLiteral("varnel.chat_scope.choice_since")),
                      texts.locale.toString(selection.since.value_or(today), QStringLiteral("MMM d, yyyy")));
    }
    return texts.text(QStringLiteral("varnel.chat_scope.choice_only_new"));
}

// Fixed English for the model, unlike chatsPart, which takes its words from the text table for the
// user.
QString chatsWords(const VarnelChatScopeAnswer& answer)
{
    switch (answer.chats) {
    case VarnelChatSelect::groups:
        return QStringLiteral("their group chats");
    case VarnelChatSelect::individuals:
        return QStringLiteral("their one-to-one chats");
    case VarnelChatSelect::selected: {
        QStringList names;
        for (const VarnelPickedRoom& room : answer.rooms)
            names << room.name;
        return QStringLiteral("these chats: ") + names.join(QStringLiteral(", "));
    }
    case VarnelChatSelect::all:
        break;
    }
    return QStringLiteral("all of their chats");
}

} // namespace varnel_chat_scope

QString varnelSpanValue(VarnelSpan span)
{
    for (const auto& [value, wire] : varnel_chat_scope::kSpans) {
        if (value == span)
            return QString::fromLatin1(wire);
    }
    return QStringLiteral("only_new");
}

// The match is exact and case-sensitive, so "Since" gives none.
std::optional<VarnelSpan> varnelSpanFromValue(const QString& value)
{
    for (const auto& [span, wire] : varnel_chat_scope::kSpans) {
        if (value == QLatin1String(wire))
            return span;
    }
    return std::nullopt;
}

std::optional<QDateTime> varnelSpanStart(VarnelSpan span, const QDateTime& now, std::optional<QDate> day)
{
    // Days are counted on the local date and only then turned into a midnight, so a clock change
    // inside the span can't move the start by an hour. At 15:00 on 10 June, `last7Days` starts at
    // 00:00 on 3 June and so takes in seven whole days and the part of today so far.
    const QDate today = now.toLocalTime().date();
    switch (span) {
    case VarnelSpan::onlyNew:
        return std::nullopt;
    case VarnelSpan::last7Days:
        return varnel_chat_scope::localMidnight(today.addDays(-7));
    case VarnelSpan::last30Days:
        return varnel_chat_scope::localMidnight(today.addDays(-30));
    case VarnelSpan::since:
        if (!day)
            return std::nullopt;
        return varnel_chat_scope::localMidnight(*day);
    }
    return std::nullopt;
}

std::optional<QString> varnelChatsValue(VarnelChatSelect chats)
{
    switch (chats) {
    case VarnelChatSelect::all:
        return QStringLiteral("all");
    case VarnelChatSelect::groups:
        return QStringLiteral("groups");
    case VarnelChatSelect::individuals:
        return QStringLiteral("one_to_one");
    case VarnelChatSelect::selected:
        break;
    }
    return std::nullopt;
}

bool VarnelChatScopeSelection::chatsChosen() const
{
    return chats != VarnelChatSelect::selected || !rooms.empty();
}

bool VarnelChatScopeSelection::isComplete() const
{
    // The test of `span` stands before the comparison because that dereferences it.
    return chatsChosen() && span && (*span != VarnelSpan::since || since);
}

VarnelChatScopeSelection VarnelChatScopeSelection::copyWith(std::optional<VarnelSpan> newSpan,
                                                            std::optional<QDate> newSince) const
{
    // None means keep, so this method can't clear a value. Going from `since` to `last7Days`
    // leaves the old day in place; varnelSpanStart ignores it for that span, but the result
    // compares unequal to a selection without the day.
    VarnelChatScopeSelection out = *this;
    if (newSpan)
        out.span = newSpan;
    if (newSince)
        out.since = newSince;
    return out;
}

std::size_t qHash(const VarnelChatScopeSelection& selection, std::size_t seed)
{
    QtPrivate::QHashCombine combine;
    // Rooms are combined in order because equality compares them in order. Each field that
    // equality looks at goes into the hash, and an unset span or day counts as -1, so equal
    // selections hash alike.
    std::size_t rooms = 0;
    for (const VarnelPickedRoom& room : selection.rooms) {
        rooms = combine(rooms, room.id);
        rooms = combine(rooms, room.name);
    }
    seed = combine(seed, static_cast<int>(selection.chats));
    seed = combine(seed, selection.span ? static_cast<int>(*selection.span) : -1);
    seed = combine(seed, selection.since ? selection.since->toJulianDay() : std::int64_t(-1));
    return combine(seed, rooms);
}

// Rooms with a count of 0 or less add neither a chat nor messages. Counts of 120, 0 and 30 with a
// cap of 50 give 2 chats and 50 + 30 = 80 messages.
VarnelScopeSize varnelSizeOfLatest(const std::map<QString, std::int64_t>& counts, std::int64_t cap)
{
    VarnelScopeSize size;
    for (const auto& [room, count] : counts) {
        if (count <= 0)
            continue;
        ++size.chats;
        size.messages += std::min(count, cap);
    }
    return size;
}

VarnelScopeSize varnelSizeOf(const std::map<QString, std::int64_t>& counts)
{
    return varnelSizeOfLatest(counts, std::int64_t(1) << 30);
}

std::optional<QDateTime> varnelReachOf(const std::map<QString, QDateTime>& times)
{
    std::optional<QDateTime> earliest;
    for (const auto& [room, time] : times)
        if (!earliest || time < *earliest)
            earliest = time;
    return earliest;
}

nlohmann::ordered_json VarnelChatScopeAnswer::readChatsArguments() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (chats == VarnelChatSelect::selected) {
        nlohmann::ordered_json ids = nlohmann::ordered_json::array();
        for (const VarnelPickedRoom& room : rooms)
            ids.push_back(room.id.toStdString());
        out["room_ids"] = std::move(ids);
    } else {
        // Dereferencing is sound here because the branch above has taken `selected`, the one
        // choice for which varnelChatsValue gives none.
        out["chats"] = varnelChatsValue(chats)->toStdString();
    }
    if (from)
        out["from"] = varnel_chat_scope::isoDay(*from).toStdString();
    return out;
}

QString VarnelChatScopeAnswer::toToolText(const QStringList& collectionNames) const
{
    // The test of `from` guards the dereference in the other branch; an answer without a start is
    // worded as only what is new, whatever its span.
    const QString spanWords = span == VarnelSpan::onlyNew || !from
                                  ? QStringLiteral("only what is new since each was last read")
                                  : QStringLiteral("messages from ") + varnel_chat_scope::isoDay(*from) + QStringLiteral(" on");
    const QString first =
        QStringLiteral("The user chose ") + varnel_chat_scope::chatsWords(*this) + QStringLiteral(", ") + spanWords + '.';
    const QString second = QStringLiteral("That is about ") + QString::number(size.messages)
                           + (size.messages == 1 ? QStringLiteral(" message in ") : QStringLiteral(" messages in "))
                           + QString::number(size.chats) + (size.chats == 1 ? QStringLiteral(" chat.") : QStringLiteral(" chats."));
    // An ordered object keeps keys as inserted, so the collections come first:
    // {"collections":["Leads"],"chats":"groups","from":"2024-06-03"}.
    nlohmann::ordered_json arguments = nlohmann::ordered_json::object();
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (const QString& name : collectionNames)
        names.push_back(name.toStdString());
    arguments["collections"] = std::move(names);
    // Held in a named variable because items() refers to the object it walks, which must outlive
    // the loop.
    const nlohmann::ordered_json own = readChatsArguments();
    for (const auto& [key, value] : own.items())
        arguments[key] = value;
    const QString third = QStringLiteral("As read_chats arguments: ") + QString::fromStdString(arguments.dump())
                          + QStringLiteral(", with \"again\": true when they asked to organise again.");
    return QStringList{first, second, third}.join('\n');
}

QString varnelChatScopeChoiceLabel(const VarnelChatScopeSelection& selection, const VarnelScopeTexts& texts,
                                   const QDate& today)
{
    return varnel_chat_scope::chatsPart(selection, texts) + QStringLiteral(" · ")
           + varnel_chat_scope::spanPart(selection, texts, today);
}

// A coroutine that takes `reads` by reference, so the caller keeps it alive until the result is
// there; varnelScopeSize does so with its by-value copy. The selection is copied into the
// coroutine's own frame.
Future<QSet<QString>> varnelScopeRooms(const VarnelScopeReads& reads, VarnelChatScopeSelection selection)
{
    QSet<QString> rooms;
    // Picked rooms are returned without asking the store, so they aren't narrowed to the visible
    // ones. A room picked twice counts once in the set.
    if (selection.chats == VarnelChatSelect::selected) {
        for (const VarnelPickedRoom& room : selection.rooms)
            rooms.insert(room.id);
        co_return rooms;
    }
    std::optional<bool> direct;
    if (selection.chats == VarnelChatSelect::groups)
        direct = false;
    else if (selection.chats == VarnelChatSelect::individuals)
        direct = true;
    Future<std::vector<QString>> reading = reads.visibleRooms(direct);
    for (const QString& id : co_await reading)
        rooms.insert(id);
    co_return rooms;
}

std::optional<QDateTime> varnelScopeFrom(const VarnelChatScopeSelection& selection, const QDateTime& now)
{
    if (!selection.span)
        return std::nullopt;
    return varnelSpanStart(*selection.span, now, selection.since);
}

Future<VarnelScopeSize> varnelScopeSize(VarnelScopeReads reads, VarnelChatScopeSelection selection,
                                        QStringList collections)
{
    Future<QSet<QString>> roomsRead = varnelScopeRooms(reads, selection);
    const QSet<QString> rooms = co_await roomsRead;
    // Without rooms there is nothing to count, so the reads below are skipped.
    if (rooms.isEmpty())
        co_return VarnelScopeSize{};
    std::optional<QDateTime> from;
    if (!selection.span || *selection.span == VarnelSpan::onlyNew) {
        if (collections.isEmpty())
            co_return VarnelScopeSize{};
        Future<std::map<QString, QDateTime>> lastReading = reads.lastRead(collections, rooms);
        const std::map<QString, QDateTime> last = co_await lastReading;
        // Walks the collections rather than the map so that one missing from it is noticed and
        // ends in (0, 0). With last reads on 1 June and 3 June the count starts on 1 June, so the
        // collection furthest behind is covered.
        for (const QString& uid : collections) {
            const auto it = last.find(uid);
            if (it == last.end())
                co_return VarnelScopeSize{};
            if (!from || it->second < *from)
                from = it->second;
        }
    } else {
        // Stays none for `since` without a day, and messageCounts then counts from the beginning.
        from = varnelScopeFrom(selection, reads.now());
    }
    Future<QHash<QString, std::int64_t>> counting = reads.messageCounts(rooms, from);
    const QHash<QString, std::int64_t> counts = co_await counting;
    std::map<QString, std::int64_t> byRoom;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byRoom.emplace(it.key(), it.value());
    co_return varnelSizeOf(byRoom);
}

Future<QDateTime> varnelReachOfRooms(VarnelScopeReads reads, QSet<QString> rooms, int n)
{
    std::map<QString, QDateTime> times;
    // With no rooms or an `n` below 1 the store isn't asked; the map stays empty and the result is
    // the current time.
    if (!rooms.isEmpty() && n > 0) {
        Future<QHash<QString, QDateTime>> reading = reads.nthNewest(std::move(rooms), n);
        const QHash<QString, QDateTime> found = co_await reading;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            times.emplace(it.key(), it.value());
    }
    const std::optional<QDateTime> earliest = varnelReachOf(times);
    if (earliest)
        co_return *earliest;
    co_return reads.now();
}

} // namespace pellum::dorvik::varnel
