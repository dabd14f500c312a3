// The record-extraction agent's prompt: the template's values, the chunk brief and the
// room note.
#include "services/dorvik/agents/AgentExtractRecords.h"

#include "core/errors/Errors.h"
#include "services/dorvik/agents/AgentExtractRecords_p.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/extraction/runner/ExtractionCarryIn.h"

#include <QtCore/QStringList>

namespace pellum::dorvik {

using collection::Collection;
using extraction::ChunkChats;

namespace agent_extract_records_local {

std::string text(const QString& value)
{
    return value.toStdString();
}

// Goes into the prompt word for word. It names tools, argument fields and quoted record markings
// that the model has to recognise elsewhere in its input, so a change to any of those names needs
// the same change here.
const char* const kUpdateRules = R"(## UPDATING WHAT ALREADY EXISTS
- **Search only when the messages point back to something from before this chunk** and it is not among the listed records. Signs are a reference, an earlier order, booking or person, a payment against a bill, a status change or a correction. Search with `find_records` by name, reference, phone number, a number or the date, and decide yourself whether a hit is the same thing. A thing brought up as new needs no search.
- **A `forwarded="true"` message was passed on from another chat,** often word for word from messages already on a record. A record drafted only from forwarded messages that match ones already on a record word for word is not saved again: the app links those messages to it when it is a draft, and shows that record. A forward that adds something is searched by its most distinctive value: update the match, or create a record when there is none.
- **A chat and collection with nothing listed** have no records yet that these messages made: search only when the messages point back to something from before; otherwise create.
- **A reply is about what it replies to.** A record marked "Replied to in this chunk by" a message is updated by that reply unless the reply plainly brings up a different thing. A `reply_to` id is a pointer, not a source: name it in `message_ids` only when that message is in this chunk.
- **A message that confirms, changes or adds to a listed record is an update to it**: send it under `updates` with the message in `message_ids` and the change in `set`. A message that changes no field joins the `message_ids` of an update that does change something; a draft also takes it in an update of its own, a record the user checked does not.
- **Listed are the records made from this chunk, replied-to ones, your drafts, the most recent, each sender's latest and records for the same people.** Busy chats have older records that are not shown. Read the listed ones before creating anything.
- **A line starting `Already recorded in` is another collection's record, made from these very messages.** Do not update it here; the same message can still belong in this collection.
- **A record marked `Made from messages in this chunk` was already made from these messages.** Never create it again: anything new about it is an update.
- **A record marked `Draft: not reviewed yet` is a Draft:** never create it again; additions go under `updates` with its `record_uid`.
- **When you decide a thing is one of the listed records, it is an update to it:** under `updates` with its `record_uid`, in its collection.
- **Never invent or guess a `record_uid`.** Use only the uids listed under RECORDS ALREADY MADE FROM THESE CHATS or RECORDS TO FILL IN, or returned by `find_records` or `draft_records` in this chunk.
- **A different title, place or person is a reason to look twice.** Change them only when the messages plainly say the same record now has another; a message about another property, customer or order is a new record.
- **Put in `set` only the fields the messages change,** with every message about that change in `message_ids`. A field left out of `set` keeps its value.)";

// Opens the room note as soon as there is more than one room id, even when no facts about the
// chats are at hand.
const char* const kSeveralChats
    = "This chunk holds more than one chat. Every `<chat_message>` carries a `room` attribute saying which one it came "
      "from. **Never name messages from two different rooms in one record** — a record whose sources straddle two "
      "chats belongs to neither. When you `report`, give each chat its own summary and digest, and say which room each "
      "unfinished item belongs to.";

// Appears at most once in a room note: after the chat list when at least one listed chat is
// direct, or at the end of the sentence on a single direct chat.
const char* const kOneToOne
    = "In a one-to-one chat, the other person is who the chat is with even when only the user wrote: when a contact "
      "field holds them, send `{\"other_person\": \"<one of the record's message ids>\"}`. That does not make them who "
      "every record there is about: a broker can tell the user about a landlord, and a colleague can pass on a lead.";

// Comes first in the chunk brief, ahead of the known records that it calls the listed ones.
const char* const kReadBefore
    = "## READ BEFORE\nThis stretch was read before. The listed records already exist: correct or fill them from these "
      "messages; create only for things with no listed record. These messages may be older than the records' latest "
      "values.";

//! The first non-blank line of \a text, trimmed.
QString firstLine(const QString& text)
{
    // Trimming also removes the carriage return of a CRLF ending, and a line of spaces counts as
    // blank: a blank line followed by "  Rent due " gives "Rent due".
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    // Empty or all-blank text ends here, and the caller then leaves out the colon and the
    // description.
    return {};
}

std::string trimEnd(std::string value)
{
    // Takes off newlines and spaces only; a trailing tab would stay. The empty test has to come
    // first, because back() on an empty string is undefined.
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

std::string collectionBlocks(const std::vector<Collection>& collections,
                             const std::map<QString, QString>& instructions)
{
    // Builds one block per target collection, in the given order. The heading and the fields line
    // are always there, while the rule, the title field and the run instruction are left out when
    // absent or blank. No collections give an empty string.
    std::string out;
    for (const Collection& collection : collections) {
        out += "### " + text(collection.name()) + "\n";
        const QString description = collection.description().trimmed();
        if (!description.isEmpty())
            out += "Extraction rule:\n" + text(description) + "\n";
        if (const collection::SchemaFieldPtr primary = collection.primaryField())
            out += "Title field: " + text(primary->name()) + ".\n";
        if (collection.fields().empty()) {
            out += "No fields yet.\n";
        } else {
            QStringList names;
            for (const collection::SchemaFieldPtr& field : collection.fields())
                names << field->name();
            out += "Fields: " + text(names.join(QStringLiteral(", "))) + ".\n";
        }
        // The map is keyed by the collection's exact name, not its uid, so an instruction stored
        // under a different spelling is not shown.
        const auto instruction = instructions.find(collection.name());
        if (instruction != instructions.end() && !instruction->second.trimmed().isEmpty())
            out += "For this run: " + text(instruction->second.trimmed()) + "\n";
        // Leaves a blank line between two blocks; trimEnd removes the one after the last.
        out += "\n";
    }
    return trimEnd(std::move(out));
}

std::string otherCollectionLines(const std::vector<Collection>& others, const QSet<QString>& readingItself)
{
    // Returning early drops the heading too, so the prompt does not announce a list that has no
    // entries.
    if (others.empty())
        return {};
    std::string out = "## OTHER COLLECTIONS\nThe business also keeps these collections. Their records are added "
                      "elsewhere; they are shown so you can recognise what belongs to them.\n";
    for (const Collection& collection : others) {
        out += "- **" + text(collection.name()) + "**";
        // This set holds uids, unlike the instruction map of the target collections, which goes by
        // name. A collection that reads the chats itself stays in the list so that the model still
        // recognises its things.
        if (readingItself.contains(collection.uid()))
            out += " (reads these chats itself in this run: never flag for it)";
        // One line is enough to recognise a collection and keeps it to a single bullet; the whole
        // description is shown only for target collections.
        const QString line = firstLine(collection.description());
        if (!line.isEmpty())
            out += ": " + text(line);
        // When cap gives no value, the bullet ends without a skip part.
        if (const std::optional<QString> skip
            = extraction::ExtractionCarryIn::cap(collection.skipWhen(), AgentExtractRecords::kSkipRuleCap))
            out += " Skip when: " + text(*skip);
        out += "\n";
    }
    return trimEnd(std::move(out));
}

} // namespace agent_extract_records_local


AgentExtractRecords::AgentExtractRecords(Inputs inputs) : m_state(std::make_shared<State>())
{
    if (!inputs.budget)
        throw ArgumentError("AgentExtractRecords needs a budget");
    if (!inputs.draftTool)
        throw ArgumentError("AgentExtractRecords needs its draft_records tool");
    // A refill is given no `find_records`, so only a refill may come without lookups and
    // environment.
    if (!inputs.refill && !inputs.lookups)
        throw ArgumentError("AgentExtractRecords needs record lookups to search");
    if (!inputs.refill && !inputs.environment)
        throw ArgumentError("AgentExtractRecords needs the collection environment to show what it finds");
    if (inputs.aiContext) {
        // Cleaned once here so that promptValues needs to test only whether the optional is set: "
        // " becomes unset and " Sells flats " becomes "Sells flats".
        inputs.aiContext = inputs.aiContext->trimmed();
        if (inputs.aiContext->isEmpty())
            inputs.aiContext.reset();
    }
    // The checks above run before this move, so a rejected set of inputs never reaches the shared
    // state.
    m_state->in = std::move(inputs);
}

std::string AgentExtractRecords::updateRules()
{
    using namespace agent_extract_records_local;
    return kUpdateRules;
}

std::string AgentExtractRecords::mediaLine(const collection::MediaPolicy& policy)
{
    std::vector<std::string> read;
    std::vector<std::string> unread;
    (policy.image ? read : unread).push_back("images");
    (policy.audio ? read : unread).push_back("voice notes");
    (policy.pdf ? read : unread).push_back("PDFs");
    // With all three switches off there is nothing to list as read, so a fixed sentence replaces
    // both lists.
    if (read.empty())
        return "This business reads no attachments for these collections, so nothing carries a `<reading>`. Every file "
               "you see is a filename and a caption only.";
    // Videos have no switch in the policy and always count as unread, which also keeps the second
    // list from being empty. With images and PDFs on and audio off, the result is "Read for these
    // collections: images, PDFs. Not read: voice notes, videos."
    unread.push_back("videos");
    auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& part : parts)
            out += (out.empty() ? "" : ", ") + part;
        return out;
    };
    return "Read for these collections: " + join(read) + ". Not read: " + join(unread) + ".";
}

PromptValues AgentExtractRecords::promptValues(std::string draftingRules) const
{
    using namespace agent_extract_records_local;
    const Inputs& in = m_state->in;
    std::string business = "## ABOUT THE BUSINESS\nThe business is " + text(in.organisationName) + ".";
    if (in.aiContext)
        business += " " + text(*in.aiContext);
    // Stays empty without run instructions, but its key is still passed below. The template
    // therefore gets the same set of keys each time, and an absent section is an empty value.
    std::string run;
    if (in.runInstructions && !in.runInstructions->trimmed().isEmpty())
        run = "## FOR THIS RUN\n" + text(in.runInstructions->trimmed());
    return PromptValues{
        {"draftingRules", std::move(draftingRules)},
        {"updateRules", updateRules()},
        {"businessContext", std::move(business)},
        {"mediaPolicy", mediaLine(in.mediaPolicy)},
        {"collections", collectionBlocks(in.collections, in.collectionInstructions)},
        {"otherCollections", otherCollectionLines(in.otherCollections, in.readingItself)},
        {"runInstructions", std::move(run)},
    };
}

Future<std::string> AgentExtractRecords::systemPrompt()
{
    // promptValues is synchronous, so the one value that has to be awaited is fetched first and
    // handed in.
    std::string rules = co_await DraftRecordsTool::rules(true, true);
    co_return co_await renderPrompt(agent_templates::kExtractRecords, promptValues(std::move(rules)));
}

QString AgentExtractRecords::roomNote() const
{
    using namespace agent_extract_records_local;
    const Inputs& in = m_state->in;
    bool anyDirect = false;
    for (const ChunkChats::Chat& chat : in.chats)
        anyDirect = anyDirect || chat.direct;
    // Decided by the room ids rather than the chats, because the facts about the chats can be
    // missing while the rooms are known. Two ids without facts give the warning alone; one id
    // without facts falls through to the empty note.
    if (in.roomIds.size() > 1) {
        QStringList lines{QString::fromUtf8(kSeveralChats)};
        if (!in.chats.empty()) {
            lines << QString() << QStringLiteral("## CHATS");
            for (const ChunkChats::Chat& chat : in.chats)
                lines << QStringLiteral("- `%1`: %2").arg(chat.roomId, ChunkChats::describe(chat));
            if (anyDirect)
                lines << QString::fromUtf8(kOneToOne);
        }
        // For two rooms with facts this gives the warning, a blank line, the heading, two bullets
        // and, if either chat is direct, the one-to-one advice once.
        return lines.join(QLatin1Char('\n'));
    }
    if (in.chats.size() == 1) {
        const ChunkChats::Chat& chat = in.chats.front();
        QString note = QStringLiteral("## CHAT\nThis chunk is one chat: ") + ChunkChats::describe(chat) + QStringLiteral(".");
        if (chat.direct)
            note += QStringLiteral(" ") + QString::fromUtf8(kOneToOne);
        return note;
    }
    return {};
}

QString AgentExtractRecords::chunkBrief() const
{
    using namespace agent_extract_records_local;
    const Inputs& in = m_state->in;
    QStringList parts;
    if (in.readBefore)
        parts << QString::fromUtf8(kReadBefore);
    // Any of these three can be empty. The two input blocks are trimmed so that their own outer
    // line breaks do not add to the separator, and so that a blank block becomes an empty string
    // that the next step can remove.
    parts << roomNote() << in.carryIn.trimmed() << in.knownRecords.trimmed();
    // Has to come before the join: an empty carry-in between two other parts would otherwise leave
    // four line breaks in a row instead of two. A null QString equals an empty one, so both kinds
    // are dropped.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n\n"));
}

std::optional<extraction::ExtractionReport> AgentExtractRecords::report() const
{
    // Flagged items alone do not make a report: until one is filed the result is empty, however
    // many items were flagged.
    if (!m_state->filed)
        return std::nullopt;
    // The flagged items are added when the report is read, not when it is filed, so the result
    // reflects the list as it stands at this call.
    return m_state->filed->withUnmatched(m_state->unmatched);
}

bool AgentExtractRecords::hitCap() const
{
    // Like the counters below, this is read from the state shared with the tools, so its value is
    // final only once the conversation has ended.
    return m_state->hitCap;
}

int AgentExtractRecords::draftCalls() const
{
    return m_state->draftCalls;
}

int AgentExtractRecords::draftCallsEmpty() const
{
    return m_state->draftCallsEmpty;
}

int AgentExtractRecords::searchesUsed() const
{
    return m_state->searchesUsed;
}

int AgentExtractRecords::searchLimit() const
{
    // The state works this out from the inputs: 2 forwarded messages give 5 + 2 = 7 searches,
    // while 8 stop at the cap of 10.
    return m_state->searchLimit();
}

} // namespace pellum::dorvik
