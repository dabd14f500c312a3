#include "services/extraction/runner/ExtractionKnownRecords.h"

#include "services/collection/models/SchemaField.h"
#include "services/collection/models/field_value/FileValue.h"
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

Future<std::map<QString, std::set<QString>>> ExtractionKnownRecords::replyChains(std::vector<chat::ChatEvent> events,
                                                                                 QString room, EventsRead read)
{
    std::map<QString, std::set<QString>> chains;
    std::vector<const chat::ChatEvent*> replies;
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
        for (const auto& event : found)
            parents[event.id()] = event.replyToEventId();
        for (const auto& event : found)
            if (const auto& target = event.replyToEventId(); target && !parents.contains(*target) && !fetched.contains(*target))
                next.insert(*target);
        missing = std::move(next);
    }

    for (const auto* reply : replies) {
        std::set<QString> visited{reply->id()};
        std::optional<QString> at = reply->replyToEventId();
        for (int step = 0; step < kChainSteps && at && !visited.contains(*at); ++step) {
            visited.insert(*at);
            chains[*at].insert(reply->id());
            const auto parent = parents.find(*at);
            if (parent == parents.end())
                break;
            at = parent->second;
        }
    }
    co_return chains;
}

Future<ExtractionKnownRecords::Slot> ExtractionKnownRecords::slot(std::set<QString> interest, int limit, Filter filter,
                                                                  ForEvents forEvents, ForPair forPair)
{
    Slot slot;
    std::vector<collection::Record> pinned;
    if (!interest.empty()) {
        Future<std::vector<collection::Record>> asked = recordsOrNone(forEvents(interest));
        const std::vector<collection::Record> found = co_await asked;
        for (const auto& record : found)
            if (filter(record) && slot.pinned.insert(record.uid()).second)
                pinned.push_back(record);
    }
    const int pinnedCount = static_cast<int>(pinned.size());
    const int remaining = std::max(2, limit - pinnedCount);
    Future<std::vector<collection::Record>> asked = recordsOrNone(forPair(pinnedCount + remaining));
    const std::vector<collection::Record> recent = co_await asked;
    for (const auto& record : recent) {
        if (static_cast<int>(slot.listed.size()) >= remaining)
            break;
        if (filter(record) && !slot.pinned.contains(record.uid()))
            slot.listed.push_back(record);
    }
    slot.listed.insert(slot.listed.end(), pinned.begin(), pinned.end());
    co_return slot;
}

namespace {

QString amountText(double amount)
{
    const bool whole = amount == static_cast<double>(static_cast<long long>(amount));
    return whole ? QString::number(static_cast<long long>(amount)) : QString::number(amount, 'f', 2);
}

bool isPerson(collection::FieldType type)
{
    return type == collection::FieldType::person || type == collection::FieldType::multiPerson;
}

} // namespace

std::optional<QString> ExtractionKnownRecords::display(const collection::FieldValue& value)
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
        text = value.display();
    }
    return ExtractionCarryIn::cap(text, ExtractionCarryIn::kValueCap);
}

std::optional<QString> ExtractionKnownRecords::titleOf(const collection::Record& record,
                                                       const collection::Collection& collection)
{
    const auto& primary = collection.primaryFieldUid();
    if (!primary)
        return std::nullopt;
    for (const auto& value : record.values())
        if (value->fieldUid() == *primary)
            if (auto shown = display(*value))
                return shown;
    return std::nullopt;
}

QString ExtractionKnownRecords::render(const collection::Record& record, const collection::Collection& collection,
                                       const RenderInputs& inputs)
{
    QString text = QStringLiteral("- ") + collection.name() + QStringLiteral(" · ")
                   + titleOf(record, collection).value_or(QStringLiteral("untitled")) + QStringLiteral(" — record_uid `")
                   + record.uid() + QLatin1Char('`');
    if (!record.data().reviewed)
        text += QStringLiteral(" — Draft: not reviewed yet");

    QStringList from;
    if (inputs.last) {
        from.append(QStringLiteral("From ") + dorvik::DorvikRoomMessage::nameOf(*inputs.last)
                    + QStringLiteral(" · last message `") + inputs.last->id() + QStringLiteral("` at ")
                    + ReadChats::formatTime(inputs.last->serverTs()));
        for (const auto& field : collection.fields()) {
            if (field->type() != collection::FieldType::file)
                continue;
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
        if (collection.primaryFieldUid() == value->fieldUid() || dynamic_cast<const collection::FileValue*>(value.get()))
            continue;
        const std::optional<QString> shown = display(*value);
        if (!shown)
            continue;
        (isPerson(value->field()->type()) ? fixed : values).append(value->field()->name() + QStringLiteral(": ") + *shown);
    }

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

QString ExtractionKnownRecords::render(const collection::Record& record, const collection::Collection& collection)
{
    return render(record, collection, RenderInputs{});
}

ExtractionKnownRecords::Block ExtractionKnownRecords::forRefill(const std::vector<collection::Record>& records,
                                                                const std::vector<collection::Collection>& collections)
{
    QStringList lines;
    for (const auto& record : records) {
        const auto collection = std::find_if(collections.begin(), collections.end(), [&](const collection::Collection& c) {
            return c.uid() == record.collectionUid();
        });
        if (collection == collections.end())
            continue;
        RenderInputs inputs;
        for (const auto& chat : record.chats())
            inputs.madeFrom.push_back(chat.eventId);
        lines.append(render(record, *collection, inputs));
    }
    if (lines.isEmpty())
        return {};
    return {records, QStringLiteral("## RECORDS TO FILL IN\nEach was made from the messages it names, shown here with "
                                    "the messages around them.\n")
                         + lines.join(QLatin1Char('\n'))};
}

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

QString ExtractionKnownRecords::header(bool samePeople, bool alreadyRecorded)
{
    QString text = QStringLiteral(
        "## RECORDS ALREADY MADE FROM THESE CHATS\nPer chat and collection: every record already made from a message "
        "in this chunk, marked `Made from messages in this chunk`; every record whose source message is replied to in "
        "this chunk, directly or through a chain of replies, whatever its age, marked `Replied to in this chunk by`; "
        "then the records most recently created or updated — ");
    text += QString::number(10) + QStringLiteral(" in all unless the replied-to ones push past it, and up to ")
            + QString::number(10);
    text += QStringLiteral(
        " of your drafts besides; and for each person who wrote in this chunk, their latest record, even when it is "
        "older. Newest first. A busy chat has older records that are not listed. `From` names who sent a record's "
        "last message and when, and how many files each of its file fields holds.");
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
