/*
 * Builds the text that tells which records already exist for a chunk of chat messages, together
 * with the list of those records, so that new messages can update a record instead of making it
 * twice. For each room, reply chains are resolved first, because they widen the set of message ids
 * whose records must be listed whatever their age. Each collection of the room then adds its
 * recent records, the user's drafts and the latest record per sender, and records in other
 * collections get a short note. A last pass over all rooms finds records that hold the same
 * contacts. Record lookups that fail while awaited count as empty, so the block shrinks instead of
 * failing.
 */
#include "services/extraction/runner/ExtractionKnownRecords.h"

#include "core/errors/Errors.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/SchemaField.h"
#include "services/contact/service/ContactService.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/extraction/runner/ExtractionCarryIn.h"
#include "services/extraction/runner/ReadChats.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <optional>

namespace pellum::extraction {

namespace {

// Only a failure that arrives through the awaited future is absorbed here. An exception thrown by
// the lookup call itself, before it hands over a future, is raised while the argument is evaluated
// and goes to the caller.
Future<std::vector<collection::Record>> recordsOrNone(Future<std::vector<collection::Record>> asked)
{
    try {
        std::vector<collection::Record> records = co_await asked;
        co_return records;
    } catch (...) {
        // A failing lookup leaves its part of the block empty.
        co_return std::vector<collection::Record>{};
    }
}

} // namespace

// Maps a message id to the chunk messages that reply to it, directly or through other replies. If
// C in the chunk replies to B outside it, and B replies to A, the first round reads B, the second
// reads A, and the walk from C gives B: {C} and A: {C}, as long as the round and step limits allow
// it.
Future<std::map<QString, std::set<QString>>> ExtractionKnownRecords::replyChains(std::vector<chat::ChatEvent> events,
                                                                                 QString room, EventsRead read)
{
    std::map<QString, std::set<QString>> chains;
    // These point into events, which the coroutine holds by value, so they stay valid across the
    // awaits below. The vector must not be changed while they are in use.
    std::vector<const chat::ChatEvent*> replies;
    // An id that is present with no value is a known message that replies to nothing; an id that
    // is absent has not been read. The steps below depend on that difference.
    std::map<QString, std::optional<QString>> parents;
    for (const auto& event : events) {
        parents[event.id()] = event.replyToEventId();
        if (event.replyToEventId())
            replies.push_back(&event);
    }
    if (replies.empty())
        co_return chains;

    std::set<QString> missing;
    for (const auto* reply : replies)
        if (!parents.contains(*reply->replyToEventId()))
            missing.insert(*reply->replyToEventId());
    // Ids go in when they are asked for, not when they are answered. A message the read does not
    // return is therefore not asked for again when another message points at it.
    std::set<QString> fetched;
    for (int round = 0; round < kChainRounds && !missing.empty(); ++round) {
        fetched.insert(missing.begin(), missing.end());
        std::vector<chat::ChatEvent> found;
        try {
            Future<std::vector<chat::ChatEvent>> asked = read(room, std::vector<QString>(missing.begin(), missing.end()));
            found = co_await asked;
        } catch (...) {
            // Unreadable targets end the chain where they are.
        }
        std::set<QString> next;
        // All answers of the round are stored before their targets are checked. Otherwise a target
        // that came back in the same batch could be queued for another read, depending on the
        // order of the answers.
        for (const auto& event : found)
            parents[event.id()] = event.replyToEventId();
        for (const auto& event : found)
            if (const auto& target = event.replyToEventId(); target && !parents.contains(*target) && !fetched.contains(*target))
                next.insert(*target);
        missing = std::move(next);
    }

    for (const auto* reply : replies) {
        // Starting with the reply itself ends the walk if the chain loops back, and keeps a
        // message from being listed as a reply to itself.
        std::set<QString> visited{reply->id()};
        std::optional<QString> at = reply->replyToEventId();
        for (int step = 0; step < kChainSteps && at && !visited.contains(*at); ++step) {
            visited.insert(*at);
            // The target is recorded before its parent is looked up, so a message that could not
            // be read still counts as replied to; only the chain beyond it is lost.
            chains[*at].insert(reply->id());
            const auto parent = parents.find(*at);
            if (parent == parents.end())
                break;
            at = parent->second;
        }
    }
    co_return chains;
}

// Picks the records to list for one collection and one review scope. Records tied to the interest
// messages are pinned and kept however many there are; recent ones fill the places that remain. A
// failed lookup leaves its half empty without affecting the other.
Future<ExtractionKnownRecords::Slot> ExtractionKnownRecords::slot(std::set<QString> interest, int limit, Filter filter,
                                                                  ForEvents forEvents, ForPair forPair)
{
    Slot slot;
    std::vector<collection::Record> pinned;
    if (!interest.empty()) {
        Future<std::vector<collection::Record>> asked = recordsOrNone(forEvents(interest));
        const std::vector<collection::Record> found = co_await asked;
        // One record can come from several of the asked messages, so the insert into the uid set
        // decides whether it is taken. The filter is applied to the answers here as well, whatever
        // the lookup returned.
        for (const auto& record : found)
            if (filter(record) && slot.pinned.insert(record.uid()).second)
                pinned.push_back(record);
    }
    const int pinnedCount = static_cast<int>(pinned.size());
    // At least two recent records get a place even when pinned ones use up the limit. With a limit
    // of 10 and 3 pinned, 7 places remain and 10 are asked for, since up to 3 of the answers may
    // be the pinned ones; with 10 pinned, 2 remain and 12 are asked for.
    const int remaining = std::max(2, limit - pinnedCount);
    Future<std::vector<collection::Record>> asked = recordsOrNone(forPair(pinnedCount + remaining));
    const std::vector<collection::Record> recent = co_await asked;
    for (const auto& record : recent) {
        if (static_cast<int>(slot.listed.size()) >= remaining)
            break;
        // A record that is filtered out or already pinned takes no place in the count, but no
        // further lookup is made to replace it.
        if (filter(record) && !slot.pinned.contains(record.uid()))
            slot.listed.push_back(record);
    }
    // Pinned records join after the loop because the loop measures listed against remaining. Their
    // place at the end does not matter to assemble, which sorts by activity later.
    slot.listed.insert(slot.listed.end(), pinned.begin(), pinned.end());
    co_return slot;
}

namespace {

QString amountText(double amount)
{
    const bool whole = amount == static_cast<double>(static_cast<long long>(amount));
    return whole ? QString::number(static_cast<long long>(amount)) : QString::number(amount, 'f', 2);
}

using collection::Record;
using collection::ReviewScope;

// The later of creation and update. A record without a creation time starts from a default
// Instant, and an update earlier than the creation time is ignored.
utils::Instant lastActivity(const Record& record)
{
    const utils::Instant created = record.data().createdAt.value_or(utils::Instant{});
    const auto& updated = record.data().updatedAt;
    return updated && *updated > created ? *updated : created;
}

// Reviewed records are open to all; a draft counts only for the user who created it. Without a
// user, drafts are never usable, which matches the reviewed-only scope that assemble picks in that
// case.
bool usable(const Record& record, const std::optional<QString>& me)
{
    return record.data().reviewed || (me && record.data().createdByUid == *me);
}

bool holds(const std::vector<Record>& records, const QString& uid)
{
    return std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.uid() == uid; });
}

//! The record's source message ids in \a room that are among \a ids, once each.
std::vector<QString> madeFrom(const Record& record, const QString& room, const std::set<QString>& ids)
{
    std::vector<QString> out;
    for (const auto& chat : record.chats())
        if (chat.roomId == room && ids.contains(chat.eventId)
            && std::find(out.begin(), out.end(), chat.eventId) == out.end())
            out.push_back(chat.eventId);
    return out;
}

//! The stored events of \a room with \a ids, read 500 at a time; a failure reads none.
Future<std::vector<chat::ChatEvent>> sources(ExtractionKnownRecords::EventsRead read, QString room,
                                             std::vector<QString> ids)
{
    std::vector<chat::ChatEvent> out;
    try {
        // Slices are awaited one after another, and the end is clamped to the list: 1200 ids are
        // read as 0 to 499, 500 to 999 and 1000 to 1199.
        for (std::size_t at = 0; at < ids.size(); at += 500) {
            const auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + 500));
            Future<std::vector<chat::ChatEvent>> slice
                = read(room, std::vector<QString>(ids.begin() + static_cast<std::ptrdiff_t>(at), end));
            std::vector<chat::ChatEvent> got = co_await slice;
            out.insert(out.end(), got.begin(), got.end());
        }
    } catch (...) {
        // Slices that were read before the failure are dropped too, so the result does not depend
        // on which slice failed.
        co_return std::vector<chat::ChatEvent>{};
    }
    co_return out;
}

//! The contacts a record holds in its contact and several-contacts values.
std::set<QString> contactsOf(const Record& record)
{
    // A set, so a contact held in two fields of one record counts once against the limit per
    // contact in assemble.
    std::set<QString> out;
    for (const auto& value : record.values()) {
        if (const auto* one = dynamic_cast<const collection::ContactValue*>(value.get()))
            out.insert(one->text());
        else if (const auto* many = dynamic_cast<const collection::MultiContactValue*>(value.get()))
            out.insert(many->uids().begin(), many->uids().end());
    }
    return out;
}

// Values of these field types are kept apart by render and written after Fixed, which the header
// explains as values no update changes.
bool isPerson(collection::FieldType type)
{
    return type == collection::FieldType::person || type == collection::FieldType::multiPerson;
}

} // namespace

// Prices and plain numbers are formatted here so that both follow amountText: 1500 in EUR becomes
// EUR 1500, and 12.5 with the suffix kg becomes 12.50 kg. Other values use their own display text.
// All of them pass through the same cap, and render and titleOf skip a value for which no text
// comes back.
std::optional<QString> ExtractionKnownRecords::display(const collection::FieldValue& value,
                                                       const collection::CollectionEnvironment& environment)
{
    QString text;
    if (const auto* price = dynamic_cast<const collection::PriceValue*>(&value)) {
        text = price->currency() + QLatin1Char(' ') + amountText(price->amount());
    } else if (const auto* number = dynamic_cast<const collection::NumberFieldValue*>(&value)) {
        text = amountText(number->number());
        if (const auto* field = dynamic_cast<const collection::NumberSchemaField*>(value.field().get());
            field && field->settings().suffix)
            text += QLatin1Char(' ') + *field->settings().suffix;
    } else {
        text = value.display(environment);
    }
    return ExtractionCarryIn::cap(text, ExtractionCarryIn::kValueCap);
}

std::optional<QString> ExtractionKnownRecords::titleOf(const collection::Record& record,
                                                       const collection::Collection& collection,
                                                       const collection::CollectionEnvironment& environment)
{
    const auto& primary = collection.primaryFieldUid();
    if (!primary)
        return std::nullopt;
    // A primary value that has nothing to show does not end the search; a later value of the same
    // field may still give the title. Callers write untitled when none does.
    for (const auto& value : record.values())
        if (value->fieldUid() == *primary)
            if (auto shown = display(*value, environment))
                return shown;
    return std::nullopt;
}

// Writes one record as a list item: a first line with collection, title, uid and draft state, then
// up to six detail lines indented by two spaces. The uid is what a later update has to name, so it
// is written even when the record has no title.
QString ExtractionKnownRecords::render(const collection::Record& record, const collection::Collection& collection,
                                       const RenderInputs& inputs, const collection::CollectionEnvironment& environment)
{
    QString text = QStringLiteral("- ") + collection.name() + QStringLiteral(" · ")
                   + titleOf(record, collection, environment).value_or(QStringLiteral("untitled")) + QStringLiteral(" — record_uid `")
                   + record.uid() + QLatin1Char('`');
    if (!record.data().reviewed)
        text += QStringLiteral(" — Draft: not reviewed yet");

    QStringList from;
    // The file counts share the line of the last message and are left out with it, so a record
    // whose source messages could not be read shows neither.
    if (inputs.last) {
        from.append(QStringLiteral("From ") + dorvik::DorvikRoomMessage::nameOf(*inputs.last)
                    + QStringLiteral(" · last message `") + inputs.last->id() + QStringLiteral("` at ")
                    + ReadChats::formatTime(inputs.last->serverTs()));
        for (const auto& field : collection.fields()) {
            if (field->type() != collection::FieldType::file)
                continue;
            // Counted over all values of the field. A file field without a value is still listed,
            // as 0 files, so that a missing file can be seen.
            std::size_t count = 0;
            for (const auto& value : record.values())
                if (const auto* files = dynamic_cast<const collection::FileValue*>(value.get());
                    files && value->fieldUid() == field->uid())
                    count += files->files().size();
            from.append(field->name() + QStringLiteral(": ") + QString::number(count)
                        + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files")));
        }
    }

    QStringList values;
    QStringList fixed;
    for (const auto& value : record.values()) {
        // The primary value already stands in the title, and files appear as counts rather than as
        // values. If the collection has no primary field, the empty optional equals no field uid
        // and nothing is skipped on that account.
        if (collection.primaryFieldUid() == value->fieldUid() || dynamic_cast<const collection::FileValue*>(value.get()))
            continue;
        const std::optional<QString> shown = display(*value, environment);
        if (!shown)
            continue;
        (isPerson(value->field()->type()) ? fixed : values).append(value->field()->name() + QStringLiteral(": ") + *shown);
    }

    // The order here is the order in the text. Joining an empty list gives an empty string, and
    // the loop below drops empty lines, so parts without content leave no gap.
    const QStringList lines{
        from.join(QStringLiteral(" · ")),
        values.join(QStringLiteral(" · ")),
        fixed.isEmpty() ? QString() : QStringLiteral("Fixed: ") + fixed.join(QStringLiteral(" · ")),
        QStringList(inputs.marks.begin(), inputs.marks.end()).join(QStringLiteral(" · ")),
        inputs.madeFrom.empty() ? QString() : QStringLiteral("Made from messages in this chunk: ") + idList(inputs.madeFrom),
        inputs.repliedBy.empty() ? QString() : QStringLiteral("Replied to in this chunk by: ") + idList(inputs.repliedBy),
    };
    for (const auto& line : lines)
        if (!line.isEmpty())
            text += QStringLiteral("\n  ") + line;
    return text;
}

// With default inputs only the title line, the values and the Fixed line can appear; there is no
// sender, mark or message id to write.
QString ExtractionKnownRecords::render(const collection::Record& record, const collection::Collection& collection,
                                       const collection::CollectionEnvironment& environment)
{
    return render(record, collection, RenderInputs{}, environment);
}

// A record whose collection is not in the list gets no line, and if no line is left the block is
// empty. Otherwise the block carries the given records as they came.
ExtractionKnownRecords::Block ExtractionKnownRecords::forRefill(const std::vector<collection::Record>& records,
                                                                const std::vector<collection::Collection>& collections,
                                                                const collection::CollectionEnvironment& environment)
{
    QStringList lines;
    for (const auto& record : records) {
        const auto collection = std::find_if(collections.begin(), collections.end(), [&](const collection::Collection& c) {
            return c.uid() == record.collectionUid();
        });
        if (collection == collections.end())
            continue;
        RenderInputs inputs;
        // All source messages of the record are named, from whatever room, unlike in assemble,
        // where they are narrowed to the chunk.
        for (const auto& chat : record.chats())
            inputs.madeFrom.push_back(chat.eventId);
        lines.append(render(record, *collection, inputs, environment));
    }
    if (lines.isEmpty())
        return {};
    return {records, QStringLiteral("## RECORDS TO FILL IN\nEach was made from the messages it names, shown here with "
                                    "the messages around them.\n")
                         + lines.join(QLatin1Char('\n'))};
}

// The arguments are taken by value because the work suspends many times, and the lambdas below
// refer to them after the caller may have moved on. The lookups run one at a time, so later steps
// can rely on what earlier ones put into block.
Future<ExtractionKnownRecords::Block> ExtractionKnownRecords::assemble(
    ExtractionChunk chunk, Lookups lookups, std::optional<QString> me,
    std::vector<collection::Collection> workspaceCollections)
{
    if (!lookups.environment)
        throw ArgumentError("ExtractionKnownRecords::assemble needs the collection environment");
    const collection::CollectionEnvironment& environment = *lookups.environment;
    // This wider scope, reviewed records plus the user's own, serves the lookups for senders,
    // other collections and contacts. The two slots below use narrower scopes of their own.
    const ReviewScope scope = me ? ReviewScope::withMine(*me) : ReviewScope::reviewedOnly();
    const std::vector<ChunkRoom> rooms = chunkRooms(chunk);
    Block block;
    // The same record can turn up in more than one room, so uid decides whether it is added. The
    // contact pass at the end also reads this list to leave out what is already written.
    const auto addOnce = [&block](const Record& record) {
        if (!holds(block.records, record.uid()))
            block.records.push_back(record);
    };
    QStringList sections;
    bool alreadyRecorded = false;

    for (const auto& room : rooms) {
        const std::vector<chat::ChatEvent> events = room.events();
        Future<std::map<QString, std::set<QString>>> chained = replyChains(events, room.room, lookups.events);
        const std::map<QString, std::set<QString>> chains = co_await chained;
        std::set<QString> chunkIds;
        std::set<QString> senders;
        for (const auto& event : events) {
            chunkIds.insert(event.id());
            senders.insert(event.senderId());
        }
        // Records made from a chunk message and records made from a message replied to are both
        // pinned. If m5 in the chunk replies to m1 outside it, interest is {m5, m1}, and a record
        // made from m1 is found however old it is.
        std::set<QString> interest = chunkIds;
        for (const auto& [id, replies] : chains)
            interest.insert(id);

        QStringList lines;
        for (const auto& c : room.collections) {
            // Reviewed records and drafts each get their own limit of 10, so a user with many
            // drafts does not push reviewed records out of the list.
            const auto slotIn = [&](const ReviewScope& slotScope, Filter filter) {
                return slot(
                    interest, 10, std::move(filter),
                    [&lookups, room = room.room, uid = c.uid(), slotScope](const std::set<QString>& ids) {
                        return lookups.forEvents(room, uid, ids, slotScope);
                    },
                    [&lookups, room = room.room, uid = c.uid(), slotScope](int limit) {
                        return lookups.forPair(room, uid, limit, slotScope);
                    });
            };
            Future<Slot> askedReviewed = slotIn(ReviewScope::reviewedOnly(), [](const Record& r) { return r.data().reviewed; });
            const Slot reviewed = co_await askedReviewed;
            Slot drafts;
            // Drafts belong to a user, so without one this slot stays empty and no lookup is made.
            if (me) {
                Future<Slot> askedDrafts = slotIn(ReviewScope::unreviewedMine(*me), [me](const Record& r) {
                    return !r.data().reviewed && r.data().createdByUid == *me;
                });
                drafts = co_await askedDrafts;
            }
            std::set<QString> pinned = reviewed.pinned;
            pinned.insert(drafts.pinned.begin(), drafts.pinned.end());
            std::vector<Record> shown;
            // Reviewed records come first. If a record appears in both answers, for instance
            // because it was reviewed between the two lookups, the reviewed copy is kept.
            for (const std::vector<Record>* listed : std::initializer_list<const std::vector<Record>*>{&reviewed.listed, &drafts.listed})
                for (const auto& record : *listed)
                    if (!holds(shown, record.uid()))
                        shown.push_back(record);

            // These records are candidates for the latest record per sender and are not all
            // listed. They reach further back than the slots, so that someone who wrote less
            // recently can still be matched.
            Future<std::vector<Record>> askedRecent = recordsOrNone(lookups.forPair(room.room, c.uid(), 30, scope));
            std::vector<Record> answered = co_await askedRecent;
            std::vector<Record> recent;
            for (auto& record : answered)
                if (usable(record, me))
                    recent.push_back(std::move(record));

            // Only messages of this room are gathered, since they are read from this room, and an
            // id shared by several records is read once.
            std::vector<QString> sourceIds;
            for (const std::vector<Record>* list : std::initializer_list<const std::vector<Record>*>{&shown, &recent})
                for (const auto& record : *list)
                    for (const auto& chat : record.chats())
                        if (chat.roomId == room.room
                            && std::find(sourceIds.begin(), sourceIds.end(), chat.eventId) == sourceIds.end())
                            sourceIds.push_back(chat.eventId);
            std::map<QString, chat::ChatEvent> byId;
            if (!sourceIds.empty()) {
                Future<std::vector<chat::ChatEvent>> read = sources(lookups.events, room.room, sourceIds);
                std::vector<chat::ChatEvent> readEvents = co_await read;
                for (auto& event : readEvents)
                    byId.insert_or_assign(event.id(), std::move(event));
            }
            // The newest readable source message of each record, by server time. With sources at
            // 10:00 and 10:05 the one at 10:05 is kept; on equal times the first one found stays.
            // A record with no readable source in this room has no entry and gets no From line.
            std::map<QString, chat::ChatEvent> lastSource;
            for (const std::vector<Record>* list : std::initializer_list<const std::vector<Record>*>{&shown, &recent})
                for (const auto& record : *list)
                    for (const auto& chat : record.chats()) {
                        const auto event = byId.find(chat.eventId);
                        if (chat.roomId != room.room || event == byId.end())
                            continue;
                        const auto kept = lastSource.find(record.uid());
                        if (kept == lastSource.end())
                            lastSource.emplace(record.uid(), event->second);
                        else if (event->second.serverTs() > kept->second.serverTs())
                            kept->second = event->second;
                    }

            // For a person who wrote in this chunk, the record whose last source message is theirs
            // and is the newest such message. If s1 sent the last message of r1 at 9:00 and of r2
            // at 11:00, r2 is kept. A record whose last message came from someone else counts for
            // that other person.
            std::map<QString, std::pair<Record, chat::ChatEvent>> perSender;
            for (const std::vector<Record>* list : std::initializer_list<const std::vector<Record>*>{&shown, &recent})
                for (const auto& record : *list) {
                    const auto last = lastSource.find(record.uid());
                    if (last == lastSource.end() || !senders.contains(last->second.senderId()))
                        continue;
                    const auto kept = perSender.find(last->second.senderId());
                    if (kept == perSender.end())
                        perSender.emplace(last->second.senderId(), std::pair{record, last->second});
                    else if (last->second.serverTs() > kept->second.second.serverTs())
                        kept->second = {record, last->second};
                }
            for (const auto& [sender, latest] : perSender) {
                // This can take the list past the slot limits on purpose: the header promises the
                // latest record of each writer even when it is older.
                if (!holds(shown, latest.first.uid()))
                    shown.push_back(latest.first);
                const std::pair<QString, QString> key{room.room, sender};
                // Several collections of one room can have a latest record for the same sender.
                // The entry is shared between them, so it is replaced only by a newer message.
                const auto entry = block.lastSourceBySender.find(key);
                if (entry == block.lastSourceBySender.end() || entry->second.first < latest.second.serverTs())
                    block.lastSourceBySender[key] = {latest.second.serverTs(), latest.second.id()};
            }

            // Sorting comes after the last additions, so the whole list is newest first as the
            // header says. The stable sort keeps reviewed records ahead of drafts with the same
            // time.
            std::stable_sort(shown.begin(), shown.end(),
                             [](const Record& a, const Record& b) { return lastActivity(a) > lastActivity(b); });
            for (const auto& record : shown) {
                addOnce(record);
                RenderInputs inputs;
                if (const auto last = lastSource.find(record.uid()); last != lastSource.end())
                    inputs.last = last->second;
                // The two marks belong to records found through the interest messages. A record
                // listed only for its recency or its sender gets neither.
                if (pinned.contains(record.uid())) {
                    inputs.madeFrom = madeFrom(record, room.room, chunkIds);
                    std::set<QString> replying;
                    for (const auto& chat : record.chats())
                        if (const auto it = chains.find(chat.eventId); chat.roomId == room.room && it != chains.end())
                            replying.insert(it->second.begin(), it->second.end());
                    // Walking the chunk's events, not the set, lists the replies in the order of
                    // the chunk.
                    for (const auto& event : events)
                        if (replying.contains(event.id()))
                            inputs.repliedBy.push_back(event.id());
                }
                lines.append(render(record, c, inputs, environment));
            }
        }

        // Looks for records made from these same messages in collections the room does not have.
        // Only the chunk's own ids are used, not reply targets, because the note claims that the
        // record was made from these messages.
        if (!chunkIds.empty()) {
            // Shared by all other collections of the room, so a room gets at most 10 of these
            // notes, with earlier collections served first.
            int written = 0;
            for (const auto& other : workspaceCollections) {
                const bool own = std::any_of(room.collections.begin(), room.collections.end(),
                                             [&](const collection::Collection& c) { return c.uid() == other.uid(); });
                if (own || written >= 10)
                    continue;
                Future<std::vector<Record>> asked = recordsOrNone(lookups.forEvents(room.room, other.uid(), chunkIds, scope));
                const std::vector<Record> found = co_await asked;
                for (const auto& record : found) {
                    const std::vector<QString> from = madeFrom(record, room.room, chunkIds);
                    // A record that names no chunk message in this room is left out, since its
                    // line would have no source to give.
                    if (written >= 10 || !usable(record, me) || from.empty())
                        continue;
                    // Only a note is written, without a uid, and the record is not added to
                    // block.records here, because it is not offered for an update.
                    lines.append(QStringLiteral("- Already recorded in ") + other.name() + QStringLiteral(" as ")
                                 + titleOf(record, other, environment).value_or(QStringLiteral("untitled")) + QStringLiteral(", from ")
                                 + idList(from));
                    alreadyRecorded = true;
                    ++written;
                }
            }
        }
        if (!lines.isEmpty())
            sections.append(roomSection(room.room, lines, rooms.size() >= 2));
    }

    bool samePeople = false;
    // Messages of all rooms go into one contact lookup, so a person who wrote in two rooms is one
    // contact with one count.
    std::vector<chat::ChatEvent> allEvents;
    for (const auto& room : rooms) {
        const auto events = room.events();
        allEvents.insert(allEvents.end(), events.begin(), events.end());
    }
    std::set<QString> contacts;
    try {
        Future<std::set<QString>> found = lookups.contactsIn(allEvents);
        contacts = co_await found;
    } catch (...) {
        // Contacts that cannot be looked up name no one.
    }
    if (!contacts.empty()) {
        QStringList lines;
        std::map<QString, int> perContact;
        // A collection that belongs to several rooms is asked only once.
        std::vector<collection::Collection> merged;
        for (const auto& room : rooms)
            for (const auto& c : room.collections)
                if (std::none_of(merged.begin(), merged.end(), [&](const auto& m) { return m.uid() == c.uid(); }))
                    merged.push_back(c);
        for (const auto& c : merged) {
            // The limit of 20 lines holds for all collections together, so once it is reached no
            // further lookup is made.
            if (lines.size() >= 20)
                break;
            Future<std::vector<Record>> asked = recordsOrNone(lookups.forContacts(c.uid(), contacts, 100, scope));
            const std::vector<Record> found = co_await asked;
            for (const auto& record : found) {
                if (lines.size() >= 20)
                    break;
                // Records listed under a room above are not repeated here.
                if (!usable(record, me) || holds(block.records, record.uid()))
                    continue;
                std::vector<QString> held;
                for (const auto& uid : contactsOf(record))
                    if (contacts.contains(uid))
                        held.push_back(uid);
                // One held contact with fewer than 5 records is enough to list the record, but the
                // count then goes up for all of them. If A has 5 and B has 2, a record holding
                // both is listed and the counts become 6 and 3, while a record holding only A is
                // skipped.
                const bool room = std::any_of(held.begin(), held.end(), [&](const QString& uid) { return perContact[uid] < 5; });
                if (held.empty() || !room)
                    continue;
                for (const auto& uid : held)
                    ++perContact[uid];
                addOnce(record);
                // No source messages are read for these records, so they carry no From line and no
                // file counts.
                lines.append(render(record, c, {.marks = {QStringLiteral("Same person as one in this chunk")}}, environment));
            }
        }
        if (!lines.isEmpty()) {
            samePeople = true;
            sections.append(QStringLiteral("### Records for the same people, from any chat\n") + lines.join(QLatin1Char('\n')));
        }
    }

    // Every record added above also wrote a line, so an empty list of sections means there are no
    // records to return either.
    if (sections.isEmpty())
        co_return Block{};
    // The header is made last because its two optional sentences depend on what the passes above
    // found.
    block.text = header(samePeople, alreadyRecorded) + sections.join(QStringLiteral("\n\n"));
    co_return block;
}

// Finds the contacts who wrote in the events or whose contact card was shared in them. The result
// is a set of uids, so a person found by phone and again by email appears once.
std::set<QString> ExtractionKnownRecords::contactsIn(const std::vector<chat::ChatEvent>& events,
                                                    const std::optional<QString>& chatUserId,
                                                    const contact::ContactService& contacts,
                                                    const chat::ContactCardReader* cards)
{
    std::set<QString> found;
    const auto byPhone = [&](const QString& phone) {
        if (phone.trimmed().isEmpty())
            return;
        if (const auto contact = contacts.contactByPhone(phone))
            found.insert(contact->uid);
    };
    const std::vector<contact::SupabaseContact> loaded = contacts.contacts();
    for (const auto& event : events) {
        // The user's own messages do not make the user a contact to look for. Without a chatUserId
        // no sender can be told apart as the user, so all of them are tried.
        if (!chatUserId || event.senderId() != *chatUserId) {
            const auto& member = event.fields().senderMember;
            if (member && member->identifiers())
                for (const auto& identifier : *member->identifiers())
                    if (identifier.scheme == QLatin1String("tel")) {
                        // The first tel identifier settles the sender; later ones are not tried.
                        byPhone(identifier.value);
                        break;
                    }
        }
        // Cards are read outside the sender check, so a card the user shared counts too.
        if (!cards)
            continue;
        // Only cards already in the cache are used, as this method does not wait for a read. A
        // message without cached cards adds nothing.
        const chat::ContactCards read = cards->cached(event);
        if (!read)
            continue;
        for (const auto& card : *read) {
            for (const auto& phone : card.phones)
                byPhone(phone);
            for (const auto& email : card.emails) {
                const QString wanted = email.trimmed().toLower();
                // The email is compared, trimmed and in lower case, with identifiers of any
                // scheme, and the first contact that matches is taken.
                const auto match = std::find_if(loaded.begin(), loaded.end(), [&](const contact::SupabaseContact& c) {
                    return std::any_of(c.identifiers.begin(), c.identifiers.end(),
                                       [&](const auto& id) { return id.value.trimmed().toLower() == wanted; });
                });
                // A blank email is refused here because it would equal a blank identifier and name
                // the wrong contact.
                if (!wanted.isEmpty() && match != loaded.end())
                    found.insert(match->uid);
            }
        }
    }
    return found;
}

// Names the first kListedIds ids and counts the rest. If the limit were 3, five ids would give
// three names followed by and 2 more.
QString ExtractionKnownRecords::idList(const std::vector<QString>& ids)
{
    QStringList shown;
    for (std::size_t i = 0; i < std::min(ids.size(), kListedIds); ++i)
        shown.append(QLatin1Char('`') + ids[i] + QLatin1Char('`'));
    QString list = shown.join(QStringLiteral(", "));
    if (ids.size() > kListedIds)
        list += QStringLiteral(" and ") + QString::number(ids.size() - kListedIds) + QStringLiteral(" more");
    return list;
}

// Explains the block to its reader. The quoted labels must stay the same as those written by
// render and assemble, or the rules given here would point at marks that do not appear.
QString ExtractionKnownRecords::header(bool samePeople, bool alreadyRecorded)
{
    QString text = QStringLiteral(
        "## RECORDS ALREADY MADE FROM THESE CHATS\nPer chat and collection: every record already made from a message "
        "in this chunk, marked `Made from messages in this chunk`; every record whose source message is replied to in "
        "this chunk, directly or through a chain of replies, whatever its age, marked `Replied to in this chunk by`; "
        "then the records most recently created or updated — ");
    // The two numbers are the slot limits that assemble passes for reviewed records and for
    // drafts; they are written separately here and have to change together with them.
    text += QString::number(10) + QStringLiteral(" in all unless the replied-to ones push past it, and up to ")
            + QString::number(10);
    text += QStringLiteral(
        " of your drafts besides; and for each person who wrote in this chunk, their latest record, even when it is "
        "older. Newest first. A busy chat has older records that are not listed. `From` names who sent a record's "
        "last message and when, and how many files each of its file fields holds.");
    // Explained only when such lines exist, so the text does not describe a section that is not
    // there.
    if (samePeople)
        text += QStringLiteral(" Under `Records for the same people`, records marked `Same person as one in this "
                               "chunk` hold a contact who wrote in this chunk or was shared in it, in any chat.");
    if (alreadyRecorded)
        text += QStringLiteral(" A line starting `Already recorded in` is a record in another collection made from "
                               "these very messages: it is not yours to update here, and one message can belong in "
                               "two collections.");
    text += QStringLiteral(
        " `Fixed` values are the team members a record is with; no update changes them. Something in this chunk that "
        "is clearly one of these is an update to it, not a new record. A record marked `Made from messages in this "
        "chunk` was already made from these very messages: never create it again. A record marked `Draft: not "
        "reviewed yet` is a Draft: one you made that the user has not reviewed yet. Never create it again; when this "
        "stretch adds to it, pass its `record_uid`. The same update rules apply to it as to any other record.");
    return text + QStringLiteral("\n\n");
}

} // namespace pellum::extraction
