/*
 * Turns a batch of draft requests into outcomes, one per request and in request order: a built
 * record with notes, problems and hints, or the reason it was turned away. Requests are checked,
 * forwarded copies become links to the record they came from, contacts are resolved one after
 * another, files and locations are started together, and then the records are built and possibly
 * held. The steps of one request share a Checked object that gathers its values and messages. The
 * requests of a batch share the context's known records and held keys, so building and holding run
 * strictly in sequence.
 */
#include "services/dorvik/drafting/DraftBatchResolver.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/LocationResolver.h"
#include "services/dorvik/drafting/UniqueValues.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/dorvik/models/DorvikRoomMessage_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace pellum::dorvik {

namespace draft_batch_local {

using namespace collection;

std::string text(const QString& value)
{
    return value.toStdString();
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? std::string() : separator) + parts[i];
    return out;
}

std::string backticked(const QString& key)
{
    return "`" + text(key) + "`";
}

// Matches the key, not the shown name. Null means the collection has no such field, which _check
// reports as a problem while the rest of the request goes on.
SchemaFieldPtr fieldByKey(const Collection& collection, const std::string& key)
{
    const QString wanted = QString::fromStdString(key);
    for (const SchemaFieldPtr& field : collection.fields())
        if (field->key() == wanted)
            return field;
    return nullptr;
}

// Stored values carry a field's uid and not its key. Null means the collection has no field for
// the value, and _build then leaves that value out.
SchemaFieldPtr fieldByUid(const Collection& collection, const QString& uid)
{
    for (const SchemaFieldPtr& field : collection.fields())
        if (field->uid() == uid)
            return field;
    return nullptr;
}

// Null means the record holds nothing for the field; _build uses this to notice that a title did
// not make it into the record.
FieldValuePtr valueOf(const Record& record, const QString& fieldUid)
{
    for (const FieldValuePtr& value : record.values())
        if (value->fieldUid() == fieldUid)
            return value;
    return nullptr;
}

bool isContactKind(FieldType type)
{
    return type == FieldType::contact || type == FieldType::multiContact;
}

//! The rooms of the messages of \a ids, each once, in order.
std::vector<QString> roomsOf(const std::vector<std::string>& ids, const DraftMessages& messages)
{
    std::vector<QString> rooms;
    // Ids without an event are passed over, so the result can be empty although \a ids is not.
    for (const std::string& id : ids)
        if (const chat::ChatEventPtr event = messages.eventOf(id))
            if (std::find(rooms.begin(), rooms.end(), event->roomId()) == rooms.end())
                rooms.push_back(event->roomId());
    return rooms;
}

//! The day of the record's last activity, year-month-day in UTC.
std::string lastChangedDay(const Record& record)
{
    const utils::Instant when = record.data().updatedAt.value_or(record.data().createdAt.value_or(utils::Instant{}));
    // The first ten characters of an ISO time text are the year, month and day with their two
    // dashes.
    return utils::isoTimeText(when).substr(0, 10);
}

// Records are compared by uid and not by content, so the copy added first stays. Callers that add
// known records before looked-up ones therefore keep the known version.
void addOnce(std::vector<Record>& records, const Record& record)
{
    for (const Record& present : records)
        if (present.uid() == record.uid())
            return;
    records.push_back(record);
}

} // namespace draft_batch_local


// Sets the request and the reason but no record. Later steps go by the missing record: _holdOnce
// passes such an outcome through, and _withUnplacedFiles adds no hints to it.
DraftOutcome DraftOutcome::turnedAway(DraftRequest request, std::string reason)
{
    using namespace draft_batch_local;
    DraftOutcome outcome(std::move(request));
    outcome.reason = std::move(reason);
    return outcome;
}

DraftBatchResolver::DraftBatchResolver(Deps deps) : m_deps(std::move(deps))
{
    // The environment is dereferenced later without a null test, so it is required at
    // construction.
    requirePorts("DraftBatchResolver", {{"environment", m_deps.environment != nullptr}});
}

// Null and blank text count as no value. Anything else counts, also false, 0 and an empty list.
bool DraftBatchResolver::_hasValue(const Json& value)
{
    using namespace draft_batch_local;
    if (value.is_null())
        return false;
    if (value.is_string())
        return !QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
    return true;
}

// Names a request by its target and its sorted message ids: ids b and a for the existing record r1
// give "r1|a,b|held", and so do a and b. A new record uses the collection's uid as target. The
// field values are not part of the key, so a corrected resend with the same messages counts as the
// same request and is not held a second time.
std::string DraftBatchResolver::holdKey(const DraftRequest& request, const std::vector<std::string>& messageIds)
{
    using namespace draft_batch_local;
    std::vector<std::string> ids = messageIds;
    std::sort(ids.begin(), ids.end());
    const QString target = request.existing ? request.existing->uid() : request.collection.uid();
    return text(target) + "|" + joined(ids, ",") + "|held";
}

// Returns a reason when the whole request must be turned away, else a Checked with the usable
// values. Lesser trouble, such as an unknown field, becomes a problem and the request goes on. It
// awaits nothing and changes nothing in the context, so resolve can run it again on the request
// that replaces a forwarded copy.
std::variant<std::string, DraftBatchResolver::Checked> DraftBatchResolver::_check(const DraftRequest& request,
                                                                                  const DraftBatchContext& context)
{
    using namespace draft_batch_local;
    const Collection& collection = request.collection;
    std::vector<std::string> inChat;
    std::vector<std::string> outside;
    for (const std::string& id : request.messageIds) {
        // The reference picks the list an id belongs to, so one duplicate test serves both lists
        // and both keep the order in which the ids were sent.
        std::vector<std::string>& side = context.messages.contains(id) ? inChat : outside;
        if (std::find(side.begin(), side.end(), id) == side.end())
            side.push_back(id);
    }
    // With strict sources at least one id must be in the chat; foreign ids beside it are only
    // reported further down. Without strict sources a request with no usable id is accepted.
    if (inChat.empty() && context.strictSources) {
        if (!request.messageIds.empty())
            return "None of its message_ids (" + joined(outside, ", ")
                   + ") is a message in this chat. Copy each id exactly as it appears in the `<chat_message "
                     "id=\"…\">` tag, with everything after the colon.";
        return std::string("It has no message_ids. Every record must name the messages it was drafted from.");
    }
    if (context.oneRoomPerRecord) {
        const std::size_t rooms = roomsOf(inChat, context.messages).size();
        if (rooms > 1)
            return "Its messages come from " + std::to_string(rooms)
                   + " different chats. A record's messages must all be from one chat.";
    }

    Checked checked;
    checked.messageIds = inChat;
    // messageIds are what the record gets linked to, while sources are where its contacts, files
    // and locations may come from. Without strict sources all other messages of the context are
    // added behind the named ones: naming m2 out of m1, m2 and m3 gives the sources m2, m1, m3.
    checked.sources = inChat;
    if (!context.strictSources)
        for (const DraftMessages::Entry& entry : context.messages.entries())
            if (std::find(inChat.begin(), inChat.end(), entry.first) == inChat.end())
                checked.sources.push_back(entry.first);
    if (!outside.empty())
        checked.problems.push_back("Ignored message_ids that are not in this chat: " + joined(outside, ", ") + ".");
    if (request.completed > 0)
        checked.notes.push_back("message ids: " + std::to_string(request.completed)
                                + " completed to the full id. Write each id exactly as shown, with everything "
                                  "after the colon.");

    if (request.fields.is_object()) {
        for (const auto& [key, value] : request.fields.items()) {
            const SchemaFieldPtr field = fieldByKey(collection, key);
            if (!field) {
                checked.problems.push_back("`" + key + "` is not a field of " + text(collection.name())
                                           + ", so it was ignored.");
                continue;
            }
            // A null counts as not sent and raises no problem. On an update _build then keeps the
            // stored value of a non-file field, so a null does not clear it.
            if (value.is_null())
                continue;
            if (field->type() == FieldType::person || field->type() == FieldType::multiPerson) {
                checked.problems.push_back("`" + key + "` holds team members, which you cannot set; ignored.");
                continue;
            }
            checked.values.emplace_back(field, value);
        }
    }

    for (const UnlistedPair& entry : request.unlisted) {
        SchemaFieldPtr field;
        // An unlisted entry names its field by the exact shown name, unlike the fields object,
        // which uses keys. When two fields share a name, the first one is taken.
        for (const SchemaFieldPtr& candidate : collection.fields())
            if (text(candidate->name()) == entry.field) {
                field = candidate;
                break;
            }
        if (!field)
            continue;
        // Points into checked.values, which must not grow while this pointer is in use.
        const Json* value = nullptr;
        for (const auto& [valueField, sent] : checked.values)
            if (valueField == field)
                value = &sent;
        // Without a chosen value beside it, the unlisted entry contradicts nothing.
        if (!value || !_hasValue(*value))
            continue;
        const std::string key = text(field->key());
        if (field->type() == FieldType::select || field->type() == FieldType::status) {
            // This is a hold and not a problem, so _holdOnce can turn the request away once and
            // let the same one through when it is sent again. No record is involved, hence the
            // empty list.
            checked.holds.push_back(
                {"`" + key + "` is set to \"" + model_json::textForm(*value) + "\" and `unlisted` also holds \""
                     + entry.value + "\" for it. A single choice is one or the other: leave `" + key
                     + "` out, or drop the `unlisted` entry.",
                 {},
                 "Send it again once, corrected, or as it is when you are sure."});
        } else if (field->type() == FieldType::multiSelect && value->is_array()) {
            // Both sides are trimmed and lower-cased before they are compared, so " Red" in
            // `unlisted` matches a chosen "red".
            const QString wanted = QString::fromStdString(entry.value).trimmed().toLower();
            for (const Json& item : *value)
                if (QString::fromStdString(model_json::textForm(item)).trimmed().toLower() == wanted) {
                    checked.problems.push_back("\"" + entry.value + "\" is both chosen in `" + key
                                               + "` and in `unlisted`. Keep it in one place.");
                    break;
                }
        }
    }

    // The title is demanded only of a new record; an update may leave it out because _build takes
    // the stored one over. A collection without a primary field skips the test.
    if (!request.existing) {
        if (const SchemaFieldPtr primary = collection.primaryField()) {
            bool titled = false;
            for (const auto& [field, value] : checked.values)
                if (field == primary && _hasValue(value))
                    titled = true;
            if (!titled)
                return "Its title field " + backticked(primary->key()) + " is not set. Every new record needs one.";
        }
        return checked;
    }
    if (!checked.values.empty())
        return checked;
    // An update without values still counts when it links at least one more message, but only
    // while the record is not reviewed. For an unreviewed record linked to m1, the ids m1 and m2
    // pass because of m2, and m1 alone is turned away.
    if (!request.existing->data().reviewed) {
        for (const std::string& id : checked.messageIds) {
            const chat::ChatEventPtr event = context.messages.eventOf(id);
            bool linked = false;
            // A link is the event id together with its room. When the message has no event to give
            // a room, the id alone decides.
            for (const RecordChat& chat : request.existing->chats())
                if (text(chat.eventId) == id && (!event || chat.roomId == event->roomId()))
                    linked = true;
            if (!linked)
                return checked;
        }
    }
    return std::string("It changes nothing that can change on an existing record.");
}

// Resolves the contact fields of one request and awaits each reference before the next, so a
// contact staged for one reference is there for the following ones. A refused reference leaves a
// problem behind and does not stop the others. \a resolver and \a context are held by reference
// and must stay alive until the future is done.
Future<void> DraftBatchResolver::resolveContacts(std::shared_ptr<Checked> checked, ContactResolver& resolver,
                                                 const DraftBatchContext& context)
{
    using namespace draft_batch_local;
    const std::set<std::string> recordIds(checked->sources.begin(), checked->sources.end());
    const std::vector<QString> rooms = roomsOf(checked->sources, context.messages);
    // Wider than recordIds: it takes in each message from the rooms the sources came from, not
    // just the sources themselves. The resolver needs both sets, one to take a contact from and
    // one to look for a written phone or e-mail.
    std::set<std::string> chatIds;
    for (const DraftMessages::Entry& entry : context.messages.entries())
        if (entry.second && entry.second->event()
            && std::find(rooms.begin(), rooms.end(), entry.second->event()->roomId()) != rooms.end())
            chatIds.insert(entry.first);

    // The loop walks a copy, which stays valid across the co_await below whatever happens to
    // checked->values in the meantime.
    for (const auto& [field, value] : std::vector(checked->values)) {
        if (!isContactKind(field->type()))
            continue;
        const std::string key = text(field->key());
        const bool several = field->type() == FieldType::multiContact;
        std::vector<Json> items;
        // A lone value in a multi-contact field is treated as a list of one. A list in a
        // single-contact field stays one item, which parse cannot read, so it ends in the problem
        // below.
        if (several && value.is_array())
            items.assign(value.begin(), value.end());
        else
            items.push_back(value);
        Json uids = Json::array();
        for (const Json& item : items) {
            const std::optional<ContactReference> reference = ContactReference::parse(item);
            if (!reference) {
                // An unreadable item in a multi-contact field is passed over without a problem; in
                // a single field the model is told what a contact needs.
                if (!several)
                    checked->problems.push_back("`" + key
                                                + "`: a contact needs a sender, a mention, a card, a name, a "
                                                  "phone or an email. Fix it as said and send this contact again.");
                continue;
            }
            const ContactResolution resolution = co_await resolver.resolve(*reference, recordIds, chatIds);
            if (!resolution.contactUid) {
                checked->problems.push_back("`" + key + "`: " + resolution.note + " "
                                            + (resolution.canRetry
                                                   ? "Fix it as said and send this contact again."
                                                   : "Trying again will not help: leave this field as it is."));
                continue;
            }
            // Kept for the hold checks: _uniqueHold skips these keys, and _sameContactHold words
            // its question differently for a contact matched by name alone.
            if (resolution.nameOnly)
                checked->nameOnly.emplace_back(*resolution.contactUid, key);
            checked->notes.push_back(key + ": " + resolution.note);
            const Json uid = text(*resolution.contactUid);
            // Two references can lead to the same person, for example a sender and a name; the uid
            // is then stored once.
            if (std::find(uids.begin(), uids.end(), uid) == uids.end())
                uids.push_back(uid);
        }
        if (several) {
            // When nothing was resolved the key stays out of `resolved`, so an update keeps the
            // contacts the record already has instead of getting an empty list.
            if (!uids.empty())
                checked->resolved[key] = uids;
        } else if (!uids.empty()) {
            // A single-contact field takes the bare uid and not a list of one.
            checked->resolved[key] = uids.front();
        }
    }
}

namespace draft_batch_local {

// The parameters are taken by value because this coroutine can still be suspended after the loop
// step in startMedia that called it has ended; references to that step's variables would dangle.
Future<void> attachInto(std::shared_ptr<DraftBatchResolver::Checked> checked, std::string key,
                        Future<AttachmentResolution> pending)
{
    using namespace draft_batch_local;
    const AttachmentResolution resolution = co_await pending;
    if (!resolution.files.empty()) {
        // Files go into their own map and not into `resolved`, since _build hands them to the
        // record builder separately. One resolution may bring both files and problems, and both
        // are kept.
        checked->files[key] = resolution.files;
        checked->notes.push_back(key + ": " + std::to_string(resolution.files.size()) + " attached");
    }
    for (const std::string& problem : resolution.problems)
        checked->problems.push_back("`" + key + "`: " + problem);
}

// Like attachInto, but a location is a plain value and goes into `resolved`. Without a value the
// key stays out, so on an update the stored location remains.
Future<void> placeInto(std::shared_ptr<DraftBatchResolver::Checked> checked, std::string key,
                       Future<LocationResolution> pending)
{
    using namespace draft_batch_local;
    const LocationResolution resolution = co_await pending;
    if (!resolution.value) {
        checked->problems.push_back("`" + key + "`: " + resolution.note);
        co_return;
    }
    checked->resolved[key] = *resolution.value;
    checked->notes.push_back(key + ": " + resolution.note);
}

} // namespace draft_batch_local

// Starts the file and location work and returns the futures without awaiting them; the caller must
// await them all before _build reads the results. Fields of the remaining kinds are copied to
// `resolved` here at once, so a request that skipped this step would lose its plain values too.
std::vector<Future<void>> DraftBatchResolver::startMedia(std::shared_ptr<Checked> checked,
                                                         const DraftBatchContext& context)
{
    using namespace draft_batch_local;
    std::vector<Future<void>> pending;
    const std::set<std::string> sources(checked->sources.begin(), checked->sources.end());
    for (const auto& [field, value] : std::vector(checked->values)) {
        const std::string key = text(field->key());
        // Already handled by resolveContacts. Copying the raw value here would overwrite the
        // resolved uids.
        if (isContactKind(field->type()))
            continue;
        if (field->type() == FieldType::file) {
            auto fileField = std::dynamic_pointer_cast<const FileSchemaField>(field);
            pending.push_back(attachInto(checked, key,
                                         m_deps.attachments->resolve(fileField, value, context.messages, sources)));
        } else if (field->type() == FieldType::location) {
            // Locations get the ordered sources instead of the set, so the messages the request
            // named come before the others.
            pending.push_back(
                placeInto(checked, key, m_deps.locations->resolve(field, value, context.messages, checked->sources)));
        } else {
            checked->resolved[key] = value;
        }
    }
    return pending;
}

// Looks for a record of the same collection that already holds, word for word, the source of each
// message a new request names. An update, a request without messages, or one message that is not
// forwarded, has no event or no own text gives none. The arguments are copies because the
// coroutine suspends several times.
Future<std::optional<collection::Record>> DraftBatchResolver::_forwardedCopy(DraftRequest request,
                                                                             std::shared_ptr<Checked> checked,
                                                                             DraftBatchContext context)
{
    using namespace draft_batch_local;
    if (request.existing || checked->messageIds.empty())
        co_return std::nullopt;
    std::vector<std::pair<chat::ChatEventPtr, QString>> forwarded;
    for (const std::string& id : checked->messageIds) {
        const chat::ChatEventPtr event = context.messages.eventOf(id);
        const std::optional<QString> own = event ? DorvikRoomMessage::ownText(*event) : std::nullopt;
        if (!event || !event->isForwarded() || !own)
            co_return std::nullopt;
        forwarded.emplace_back(event, *own);
    }
    const QString collectionUid = request.collection.uid();
    std::vector<Record> answer;
    // A failed search is logged and counts as "no copy found", so the request is then drafted in
    // the normal way.
    try {
        for (std::size_t i = 0; i < forwarded.size(); ++i) {
            const auto& [event, own] = forwarded[i];
            Future<std::vector<chat::PhraseHit>> searched = m_deps.phraseSearch(own, event->roomId());
            const std::vector<chat::PhraseHit> hits = co_await searched;
            std::vector<chat::PhraseHit> kept;
            // The phrase search may return messages that merely contain the text. Only those equal
            // to it once the forward notice and outer blanks are gone are kept; the comparison
            // respects case.
            for (const chat::PhraseHit& hit : hits)
                if (room_message::withoutForwardNotice(hit.content).trimmed() == own)
                    kept.push_back(hit);
            std::vector<Record> candidates;
            // Known records are matched in memory first, then the lookups add linked ones. As
            // addOnce keeps the first copy, the known version of a record wins.
            for (const Record& known : present(*context.knownRecords)) {
                if (known.collectionUid() != collectionUid)
                    continue;
                for (const RecordChat& chat : known.chats())
                    if (std::any_of(kept.begin(), kept.end(), [&](const chat::PhraseHit& hit) {
                            // Both the room and the event id must agree for a hit to count as the
                            // linked message.
                            return hit.roomId == chat.roomId && hit.eventId == chat.eventId;
                        }))
                        addOnce(candidates, known);
            }
            std::vector<QString> rooms;
            for (const chat::PhraseHit& hit : kept)
                if (std::find(rooms.begin(), rooms.end(), hit.roomId) == rooms.end())
                    rooms.push_back(hit.roomId);
            // The lookup takes the events of one room at a time, so hits in rooms A, A and B lead
            // to two calls.
            for (const QString& room : rooms) {
                std::vector<QString> events;
                for (const chat::PhraseHit& hit : kept)
                    if (hit.roomId == room)
                        events.push_back(hit.eventId);
                Future<std::vector<Record>> linked =
                    m_deps.lookups->recordsLinkedToEvents(collectionUid, events, room, WithMine{context.me});
                for (const Record& record : co_await linked)
                    addOnce(candidates, record);
            }
            if (i == 0) {
                // The first message sets the candidates, and the following ones can only narrow
                // them: r1 and r2 for the first message and r2 and r3 for the second leave r2.
                answer = candidates;
            } else {
                std::vector<Record> both;
                for (const Record& record : answer)
                    if (std::any_of(candidates.begin(), candidates.end(),
                                    [&](const Record& other) { return other.uid() == record.uid(); }))
                        both.push_back(record);
                answer = std::move(both);
            }
            // An empty intersection cannot fill again, so the remaining messages need no search.
            if (answer.empty())
                co_return std::nullopt;
        }
    } catch (...) {
        qCCritical(lcDorvikDrafting) << "DraftBatchResolver: looking for an earlier copy of forwarded messages failed";
        co_return std::nullopt;
    }
    // When several records are left, the first is taken. It is registered as known before it is
    // returned, so the rest of the batch can be compared with it.
    _showFound({answer.front()}, context);
    co_return answer.front();
}

// Lays the resolved values over those of the existing record, builds the record and collects its
// notes, problems and reply hints. It also writes to \a checked: hadEntry and replacedEntry
// remember what the known records held before, which _holdOnce needs to undo the build.
DraftOutcome DraftBatchResolver::_build(const DraftRequest& request, Checked& checked,
                                        const DraftBatchContext& context, utils::Instant now) const
{
    using namespace draft_batch_local;
    const Collection& collection = request.collection;
    Json values = Json::object();
    if (request.existing)
        for (const FieldValuePtr& value : request.existing->values()) {
            const SchemaFieldPtr field = fieldByUid(collection, value->fieldUid());
            // Files are left out of the values because they reach the builder through
            // checked.files.
            if (field && field->type() != FieldType::file)
                values[text(field->key())] = value->toLlmValue(*m_deps.environment);
        }
    // Sent values win over stored ones: a stored title "A" and status "open" with a resolved
    // status "done" give title "A" and status "done".
    for (const auto& [key, value] : checked.resolved.items())
        values[key] = value;

    // Only a new record needs a value here. An update may have come just to link messages.
    if (!request.existing && values.empty()) {
        std::string reason = "None of its values could be used.";
        if (!checked.problems.empty())
            reason += " " + joined(checked.problems, " ");
        return DraftOutcome::turnedAway(request, std::move(reason));
    }

    const std::vector<RecordChat> chats =
        DraftRecordBuilder::sourceChats(checked.messageIds, context.messages, now, context.me);
    KnownRecords& known = *context.knownRecords;
    // The old entry must be read before the build, which is given the known records to change.
    checked.hadEntry = request.existing && known.contains(request.existing->uid());
    if (checked.hadEntry)
        checked.replacedEntry = known.value(request.existing->uid());
    DraftRecordBuilder::Built built = DraftRecordBuilder::build(checked.files, collection, request.existing, values,
                                                                context.me, now, context.organisationUid, known, chats,
                                                                *m_deps.environment);

    // A title can be sent and still be refused by the builder. The new record is then taken out of
    // the known records, so that later requests of the batch are not compared with something that
    // was turned away.
    if (!request.existing)
        if (const SchemaFieldPtr primary = collection.primaryField();
            primary && !valueOf(*built.record, primary->uid())) {
            known.remove(built.record->uid());
            std::vector<std::string> titleWarnings;
            for (const std::string& warning : built.warnings)
                if (warning.rfind(text(primary->name()), 0) == 0)
                    titleWarnings.push_back(warning);
            return DraftOutcome::turnedAway(request, "Its title could not be saved: " + joined(titleWarnings, " "));
        }

    DraftOutcome outcome(request);
    outcome.record = built.record;
    outcome.notes = checked.notes;
    outcome.problems = checked.problems;
    outcome.problems.insert(outcome.problems.end(), built.warnings.begin(), built.warnings.end());

    const std::set<std::string> ids(checked.messageIds.begin(), checked.messageIds.end());
    std::vector<std::string> replies;
    // Finds messages of the context that reply to one of this record's messages but are not named
    // themselves. If the record has m1 and m5 replies to m1, the hint lists m5.
    for (const DraftMessages::Entry& entry : context.messages.entries()) {
        if (ids.count(entry.first) || !entry.second || !entry.second->event())
            continue;
        const std::optional<QString>& target = entry.second->event()->replyToEventId();
        if (target && ids.count(text(*target)))
            replies.push_back(entry.first);
    }
    if (!replies.empty()) {
        const bool one = replies.size() == 1;
        // Sending message ids alone is offered only for a new or unreviewed record, because _check
        // turns such an update away once the record is reviewed.
        const bool open = !request.existing || !request.existing->data().reviewed;
        outcome.hints.push_back(std::to_string(replies.size()) + " message" + (one ? "" : "s")
                                + " reply to this record's messages and " + (one ? "is" : "are")
                                + " not in it: " + joined(replies, ", ")
                                + ". Add the ones about this record with `updates`, in `message_ids` beside what "
                                  "they change"
                                + (open ? ", or alone when they change nothing" : "") + ".");
    }
    return outcome;
}

// insert reports true only for a key not yet in the set, so the first request with this target and
// these messages is held and the next one goes through. Calling this uses up the single hold, so
// call it only when there is something to hold for.
bool DraftBatchResolver::_holdsOnce(const DraftRequest& request, const std::vector<std::string>& messageIds,
                                    const DraftBatchContext& context)
{
    using namespace draft_batch_local;
    return context.heldKeys->insert(holdKey(request, messageIds)).second;
}

// The known records hold weak pointers, which present() has to lock, so the shared pointer also
// goes into keptRecords. Without that the entry would expire as soon as this loop step ends.
void DraftBatchResolver::_showFound(const std::vector<collection::Record>& records, const DraftBatchContext& context)
{
    using namespace draft_batch_local;
    for (const Record& record : records) {
        auto kept = std::make_shared<const Record>(record);
        context.keptRecords->push_back(kept);
        context.knownRecords->insert(record.uid(), kept);
    }
    if (context.onFound && !records.empty())
        context.onFound(records);
}

// Returns copies of the records that are still alive; expired entries are passed over and stay in
// the map.
std::vector<collection::Record> DraftBatchResolver::present(const KnownRecords& known) const
{
    using namespace draft_batch_local;
    std::vector<Record> records;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (const std::shared_ptr<const Record> record = it.value().lock())
            records.push_back(*record);
    return records;
}

// Asks whether another record already holds a value that the collection keeps unique. The clashes
// become one hold that lists them all, and the clashing records are attached so that _holdOnce can
// show them.
Future<std::optional<DraftHold>> DraftBatchResolver::_uniqueHold(DraftRequest request, std::shared_ptr<Checked> checked,
                                                                 collection::Record record, DraftBatchContext context)
{
    using namespace draft_batch_local;
    const Collection& collection = request.collection;
    if (std::none_of(collection.fields().begin(), collection.fields().end(),
                     [](const SchemaFieldPtr& field) { return field->unique(); }))
        co_return std::nullopt;
    // Stays unset for a new record. An update lists just the keys it resolved, so values it did
    // not send are not put to the question.
    std::optional<std::set<QString>> keysToCheck;
    if (request.existing) {
        keysToCheck.emplace();
        for (const auto& [key, value] : checked->resolved.items())
            keysToCheck->insert(QString::fromStdString(key));
    }
    // A contact matched by name alone is weak ground for a clash, so its field is skipped here;
    // _sameContactHold asks about it in its own words.
    std::set<QString> keysToSkip;
    for (const auto& [uid, key] : checked->nameOnly)
        keysToSkip.insert(QString::fromStdString(key));
    Future<std::vector<UniqueClash>> asked = UniqueValues::findClashes(
        record, collection, present(*context.knownRecords), keysToCheck, keysToSkip, m_deps.records);
    const std::vector<UniqueClash> clashes = co_await asked;
    if (clashes.empty())
        co_return std::nullopt;
    DraftHold hold;
    hold.why = text(collection.name()) + " keeps these values unique, and another record already holds them:";
    for (const UniqueClash& clash : clashes) {
        const FieldValuePtr value = valueOf(record, clash.field->uid());
        // A clash whose field has no value on the built record is still listed, with empty quotes.
        hold.why += "\n- " + backticked(clash.field->key()) + " \"" + (value ? text(value->display(*m_deps.environment)) : std::string())
                    + "\" is on " + text(clash.other.uid()) + ".";
        hold.shown.push_back(clash.other);
    }
    hold.answer = "If it is a different thing, send it again unchanged and it is saved. Never change a value to get "
                  "past this: every value stays what the messages say.";
    co_return hold;
}

// Asks whether a new record may be the same thing as one drafted from another chat, because both
// have a contact in common. It applies to new records with strict sources only, and a record
// without contacts ends it before any lookup.
Future<std::optional<DraftHold>> DraftBatchResolver::_sameContactHold(DraftRequest request,
                                                                      std::shared_ptr<Checked> checked,
                                                                      collection::Record record,
                                                                      DraftBatchContext context)
{
    using namespace draft_batch_local;
    if (request.existing || !context.strictSources)
        co_return std::nullopt;
    const std::vector<QString> contacts = m_deps.lookups->referencedContactUids(record);
    if (contacts.empty())
        co_return std::nullopt;
    QSet<QString> ownRooms;
    for (const RecordChat& chat : record.chats())
        ownRooms.insert(chat.roomId);
    // Another record counts when it is of the same collection, has chats, shares no room with this
    // one and shares at least one contact. For a new record in room A, one linked to B can count,
    // while one linked to A and B does not.
    const auto elsewhere = [&](const Record& other) {
        if (other.uid() == record.uid() || other.collectionUid() != request.collection.uid() || other.chats().empty())
            return false;
        for (const RecordChat& chat : other.chats())
            if (ownRooms.contains(chat.roomId))
                return false;
        for (const QString& uid : m_deps.lookups->referencedContactUids(other))
            if (std::find(contacts.begin(), contacts.end(), uid) != contacts.end())
                return true;
        return false;
    };
    std::vector<Record> found;
    // Known records come first, so their version is the one kept when the lookup returns the same
    // record again.
    for (const Record& known : present(*context.knownRecords))
        if (elsewhere(known))
            addOnce(found, known);
    try {
        Future<std::vector<Record>> asked = m_deps.lookups->recordsLinkedToContacts(request.collection.uid(), contacts,
                                                                                    5, WithMine{context.me});
        const std::vector<Record> linked = co_await asked;
        for (const Record& other : linked)
            if (elsewhere(other))
                addOnce(found, other);
    } catch (...) {
        // A failed lookup does not fail the request: the check goes on with whatever the known
        // records gave.
        qCCritical(lcDorvikDrafting) << "DraftBatchResolver: looking for records with the same contact failed";
    }
    if (found.empty())
        co_return std::nullopt;

    std::vector<std::string> keys;
    // Picks the fields whose name-only contact is really on one of the found records. A
    // multi-contact field can add several such contacts under one key, so each key is named once.
    for (const auto& [uid, key] : checked->nameOnly) {
        bool held = false;
        for (const Record& other : found)
            for (const QString& otherUid : m_deps.lookups->referencedContactUids(other))
                held = held || otherUid == uid;
        const std::string shown = "`" + key + "`";
        if (held && std::find(keys.begin(), keys.end(), shown) == keys.end())
            keys.push_back(shown);
    }
    const std::string where = std::string(found.size() == 1 ? "a record" : "records") + " of "
                              + text(request.collection.name()) + " from another chat:";
    DraftHold hold;
    hold.shown = found;
    // With no name-only match the shared contact is taken as certain, and the question is just
    // whether the thing is different. Otherwise the person may be wrong as well, so the answer
    // also offers to leave the field out.
    if (keys.empty()) {
        hold.why = "its contact is already on " + where;
        hold.answer = "If it is a different one, send it again unchanged and it is saved.";
    } else {
        const std::string named = joined(keys, " and ");
        hold.why = named + " has no phone or email in its messages and matched by name only the contact on " + where;
        hold.answer = "If it is the same person on a different one, send it again unchanged and it is saved. If it "
                      "is someone else, send it again without "
                      + named + ".";
    }
    co_return hold;
}

// Gathers the reasons to ask back about a built record and, the first time, replaces the outcome
// with one text that puts all questions together. An outcome without a record passes through, as
// does one without reasons or one that was already held under the same key.
Future<DraftOutcome> DraftBatchResolver::_holdOnce(const DraftRequest& request, std::shared_ptr<Checked> checked,
                                                   DraftOutcome outcome, DraftBatchContext context)
{
    using namespace draft_batch_local;
    if (!outcome.record)
        co_return outcome;
    // The request and the record are copied before the first co_await, so the later steps do not
    // depend on the caller's reference or on the outcome.
    const DraftRequest asked = request;
    const Record built = *outcome.record;
    // Starts with the holds _check found, so a conflict over a single choice is asked together
    // with the clashes found below.
    std::vector<DraftHold> holds = checked->holds;
    Future<std::optional<DraftHold>> unique = _uniqueHold(asked, checked, built, context);
    if (std::optional<DraftHold> hold = co_await unique)
        holds.push_back(std::move(*hold));
    Future<std::optional<DraftHold>> sameContact = _sameContactHold(asked, checked, built, context);
    if (std::optional<DraftHold> hold = co_await sameContact)
        holds.push_back(std::move(*hold));
    // The order of the two tests matters: the key is recorded only when there is a reason to hold.
    // Otherwise a request without any would use up its one hold.
    if (holds.empty() || !_holdsOnce(asked, checked->messageIds, context))
        co_return outcome;

    KnownRecords& known = *context.knownRecords;
    // Undoes the build in the known records, since a held record is not saved and must not be
    // compared with later requests. A new record is removed; an unreviewed existing one gets its
    // former entry back, or loses the entry if it had none. A reviewed one is left as it is.
    if (!asked.existing) {
        known.remove(built.uid());
    } else if (!asked.existing->data().reviewed) {
        if (checked->hadEntry)
            known.insert(asked.existing->uid(), checked->replacedEntry);
        else
            known.remove(asked.existing->uid());
    }

    // The unique check and the contact check can find the same record, which is then shown once.
    std::vector<Record> shown;
    for (const DraftHold& hold : holds)
        for (const Record& record : hold.shown)
            addOnce(shown, record);
    _showFound(shown, context);

    std::vector<std::string> lines;
    // A single reason stands alone. Several are numbered from 1 and introduced by a line saying
    // that one send answers them all, because the key is already recorded and the next send is not
    // held.
    if (holds.size() == 1) {
        lines.push_back("Held, not saved: " + holds.front().why);
    } else {
        lines.push_back("Held, not saved, for " + std::to_string(holds.size())
                        + " reasons. Answer them all in one send: whatever you send next for it is saved.");
        for (std::size_t i = 0; i < holds.size(); ++i)
            lines.push_back(std::to_string(i + 1) + ". " + holds[i].why);
    }
    for (const Record& record : shown)
        lines.push_back(m_deps.render(record, asked.collection, {"Last changed: " + lastChangedDay(record)}));
    if (!shown.empty())
        lines.push_back("If it is the same thing as one of them, send what is new under `updates` with that "
                        "record_uid; when nothing is, a draft takes these `message_ids` alone, linking this chat "
                        "to it.");
    // Different holds can carry the same answer text, which is written only once.
    std::vector<std::string> answers;
    for (const DraftHold& hold : holds)
        if (std::find(answers.begin(), answers.end(), hold.answer) == answers.end())
            answers.push_back(hold.answer);
    lines.insert(lines.end(), answers.begin(), answers.end());
    co_return DraftOutcome::turnedAway(asked, joined(lines, "\n"));
}

namespace draft_batch_local {

std::vector<std::shared_ptr<const FileSchemaField>> fileFieldsOf(const Collection& collection)
{
    std::vector<std::shared_ptr<const FileSchemaField>> fields;
    for (const SchemaFieldPtr& field : collection.fields())
        if (auto file = std::dynamic_pointer_cast<const FileSchemaField>(field))
            fields.push_back(std::move(file));
    return fields;
}

std::string fileFieldKeys(const std::vector<std::shared_ptr<const FileSchemaField>>& fields)
{
    std::vector<std::string> keys;
    for (const auto& field : fields)
        keys.push_back(backticked(field->key()));
    return joined(keys, " or ");
}

// The chat's `file` type belongs to document fields. A field of type `other` takes any content,
// even a message that is no file, so _linkedNotOnField tests isFile first.
bool takes(const FileSchemaField& field, chat::ChatContentType type)
{
    switch (field.fileType()) {
    case files::FileType::image: return type == chat::ChatContentType::image;
    case files::FileType::video: return type == chat::ChatContentType::video;
    case files::FileType::audio: return type == chat::ChatContentType::audio;
    case files::FileType::document: return type == chat::ChatContentType::file;
    case files::FileType::other: return true;
    }
    return false;
}

} // namespace draft_batch_local

// Writes one hint for each run of files beside the record's messages that still has files on no
// record. \a messagesByRoom must hold the messages in time order, and \a placed the event ids that
// records already hold.
std::vector<std::string> DraftBatchResolver::_unplacedRuns(const collection::Record& record,
                                                           const collection::Collection& collection,
                                                           const MessagesByRoom& messagesByRoom,
                                                           const std::set<QString>& placed) const
{
    using namespace draft_batch_local;
    const std::string fields = fileFieldKeys(fileFieldsOf(collection));
    std::vector<std::string> hints;
    std::set<std::string> named;
    for (const RecordChat& chat : record.chats()) {
        const auto room = messagesByRoom.find(chat.roomId);
        if (room == messagesByRoom.end())
            continue;
        for (const FileRun& run : m_deps.fileRunsBeside(room->second, chat.eventId)) {
            // A run is known by the first id of its first part, so one lying beside two of the
            // record's messages is reported once. The tests for empty lists must come before
            // front() is read.
            if (run.parts.empty() || run.parts.front().ids.empty()
                || !named.insert(run.parts.front().ids.front()).second)
                continue;
            std::vector<FileRun::Part> parts;
            // Files that a record holds are taken out: f1, f2 and f3 with f2 placed leave f1 and
            // f3. A part with nothing left is dropped, and so is a run without parts.
            for (const FileRun::Part& part : run.parts) {
                FileRun::Part left{part.at, {}};
                for (const std::string& id : part.ids)
                    if (!placed.count(QString::fromStdString(id)))
                        left.ids.push_back(id);
                if (!left.ids.empty())
                    parts.push_back(std::move(left));
            }
            if (parts.empty())
                continue;
            // Counted after the filtering, so a run of two parts with one fully placed is worded
            // like a single one, as in "2 at <time>: f1, f3".
            const bool several = parts.size() > 1;
            std::vector<std::string> shown;
            for (const FileRun::Part& part : parts) {
                const std::string count = std::to_string(part.ids.size());
                shown.push_back(several ? count + " at " + part.at + " (" + joined(part.ids, ", ") + ")"
                                        : count + " at " + part.at + ": " + joined(part.ids, ", "));
            }
            hints.push_back(run.from + " sent files right " + (run.before ? "before" : "after") + " `"
                            + text(chat.eventId) + "` that no record holds: " + joined(shown, "; ") + ". If "
                            + (several ? "a part is" : "they are") + " this record's, send `updates` for "
                            + text(record.uid()) + " with " + (several ? "it" : "them") + " in `message_ids` and in "
                            + fields + ".");
        }
    }
    return hints;
}

// Names the files this request linked to the record without putting them on one of its file
// fields. It compares the ids as sent, so a file counts as placed when its id stands in a file
// field of the request, even if attaching it led to a problem.
std::optional<std::string> DraftBatchResolver::_linkedNotOnField(const DraftRequest& request,
                                                                 const collection::Record& record,
                                                                 const DraftBatchContext& context) const
{
    using namespace draft_batch_local;
    const auto fields = fileFieldsOf(request.collection);
    std::set<std::string> onFields;
    for (const auto& field : fields) {
        const std::string key = text(field->key());
        if (!request.fields.is_object() || !request.fields.contains(key))
            continue;
        const Json& value = request.fields[key];
        if (value.is_string())
            onFields.insert(value.get<std::string>());
        else if (value.is_array())
            for (const Json& item : value)
                if (item.is_string())
                    onFields.insert(item.get<std::string>());
    }
    // Files linked before this request are not brought up again.
    std::set<std::string> linkedBefore;
    if (request.existing)
        for (const RecordChat& chat : request.existing->chats())
            linkedBefore.insert(text(chat.eventId));
    std::vector<std::string> candidates;
    for (const std::string& id : request.messageIds) {
        if (onFields.count(id) || linkedBefore.count(id))
            continue;
        const chat::ChatEventPtr event = context.messages.eventOf(id);
        if (!event || !m_deps.isFile(*event))
            continue;
        // A file is named only when some file field accepts its type: a video in a collection
        // whose one file field takes images gives no hint.
        if (std::any_of(fields.begin(), fields.end(),
                        [&](const auto& field) { return takes(*field, event->contentType()); }))
            candidates.push_back(id);
    }
    if (candidates.empty())
        return std::nullopt;
    const bool one = candidates.size() == 1;
    return std::to_string(candidates.size()) + " file" + (one ? "" : "s") + " linked to this record "
           + (one ? "is" : "are") + " on none of its file fields: " + joined(candidates, ", ") + ". If "
           + (one ? "it is" : "they are") + " its files, send `updates` for " + text(record.uid()) + " with "
           + (one ? "it" : "them") + " in " + fileFieldKeys(fields) + ".";
}

// Runs once all outcomes are settled, because a file beside one record may have been placed by a
// later request of the same batch. With only part of the outcomes it would report files as free
// that are not.
std::vector<DraftOutcome> DraftBatchResolver::_withUnplacedFiles(std::vector<DraftOutcome> outcomes,
                                                                 const DraftBatchContext& context) const
{
    using namespace draft_batch_local;
    std::set<QString> placed;
    const auto place = [&placed](const Record& record) {
        for (const RecordChat& chat : record.chats())
            placed.insert(chat.eventId);
    };
    for (const Record& record : present(*context.knownRecords))
        place(record);
    for (const DraftOutcome& outcome : outcomes)
        if (outcome.record)
            place(*outcome.record);

    MessagesByRoom byRoom;
    for (const DraftMessages::Entry& entry : context.messages.entries())
        if (entry.second && entry.second->event())
            byRoom[entry.second->event()->roomId()].push_back(entry.second->event());
    // Each room is put in server-time order before the runs beside a message are looked up. The
    // stable sort keeps the context's order for messages with equal times.
    for (auto& [room, events] : byRoom)
        std::stable_sort(events.begin(), events.end(), [](const chat::ChatEventPtr& a, const chat::ChatEventPtr& b) {
            return a->serverTs() < b->serverTs();
        });

    for (DraftOutcome& outcome : outcomes) {
        if (!outcome.record || fileFieldsOf(outcome.request.collection).empty())
            continue;
        for (std::string& hint : _unplacedRuns(*outcome.record, outcome.request.collection, byRoom, placed))
            outcome.hints.push_back(std::move(hint));
        if (std::optional<std::string> hint = _linkedNotOnField(outcome.request, *outcome.record, context))
            outcome.hints.push_back(std::move(*hint));
    }
    return outcomes;
}

// The index ties a request, its outcome and its entry in checkedDrafts together. After the checks
// each request has either an outcome or an entry, and the build loop gives each remaining entry
// its outcome. A change that drops an entry must set its outcome, or the last loop would read an
// empty optional.
Future<std::vector<DraftOutcome>> DraftBatchResolver::resolve(std::vector<DraftRequest> requests,
                                                              DraftBatchContext context)
{
    using namespace draft_batch_local;
    std::set<std::string> knownIds;
    for (const DraftMessages::Entry& entry : context.messages.entries())
        knownIds.insert(entry.first);
    // Must come before _check, which looks the ids up in the chat exactly as they stand.
    for (DraftRequest& request : requests)
        request = request.withIds(knownIds);

    QSet<QString> runContacts;
    for (const Record& record : present(*context.knownRecords))
        for (const QString& uid : m_deps.lookups->referencedContactUids(record))
            runContacts.insert(uid);
    // One resolver serves the whole batch, so what it stages for one draft is seen by the next. It
    // lives in this coroutine and thus outlasts each awaited resolveContacts.
    ContactResolver contacts(ContactResolver::Inputs{context.messages, context.chatPhones, context.chatPartners,
                                                     context.strictSources, context.userId, runContacts,
                                                     context.staging},
                             m_deps.contacts, *m_deps.environment);

    std::vector<std::optional<DraftOutcome>> outcomes(requests.size());
    std::vector<std::pair<std::size_t, std::shared_ptr<Checked>>> checkedDrafts;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        std::variant<std::string, Checked> checked = _check(requests[i], context);
        if (std::string* reason = std::get_if<std::string>(&checked))
            outcomes[i] = DraftOutcome::turnedAway(requests[i], std::move(*reason));
        else
            checkedDrafts.emplace_back(i, std::make_shared<Checked>(std::move(std::get<Checked>(checked))));
    }

    // The loop walks a copy because its body removes entries from checkedDrafts and appends to it.
    for (const auto& [index, checked] : std::vector(checkedDrafts)) {
        Future<std::optional<Record>> copy = _forwardedCopy(requests[index], checked, context);
        const std::optional<Record> found = co_await copy;
        if (!found)
            continue;
        std::erase_if(checkedDrafts, [index = index](const auto& entry) { return entry.first == index; });
        const DraftRequest& replaced = requests[index];
        // The new draft becomes an update of the found record with no fields, just its messages.
        // _check lets that pass only if the record is unreviewed and at least one message is not
        // linked yet; otherwise the request is skipped with a text showing the record.
        DraftRequest replacement{replaced.index,   replaced.collection, found,         checked->messageIds,
                                 Json::object(), replaced.note,       {},            0};
        std::variant<std::string, Checked> rechecked = _check(replacement, context);
        if (Checked* passed = std::get_if<Checked>(&rechecked)) {
            passed->notes.push_back("linked to " + text(found->uid())
                                    + ": every message it names was forwarded word for word from one already on "
                                      "it, so nothing else was saved");
            // The entry goes to the end, so it is built after the ordinary drafts. The result
            // still follows the requests, because outcomes are stored by index.
            checkedDrafts.emplace_back(index, std::make_shared<Checked>(std::move(*passed)));
            requests[index] = std::move(replacement);
        } else {
            outcomes[index] = DraftOutcome::turnedAway(
                replaced,
                "Skipped: every message it names was forwarded, word for word, from one already on this record:\n"
                    + m_deps.render(*found, replaced.collection, {"Last changed: " + lastChangedDay(*found)})
                    + "\nNothing is saved. If these messages change something on it, send that under `updates` "
                      "with this record_uid.");
        }
    }

    // Awaited one by one, as the drafts share the resolver and a reference must see what the
    // earlier ones staged.
    for (const auto& [index, checked] : checkedDrafts)
        co_await resolveContacts(checked, contacts, context);

    // The media work of all drafts is started before any of it is awaited, so the waiting times
    // can overlap. All of it has to finish before _build reads the files and resolved values.
    std::vector<Future<void>> media;
    for (const auto& [index, checked] : checkedDrafts)
        for (Future<void>& pending : startMedia(checked, context))
            media.push_back(std::move(pending));
    for (Future<void>& pending : media)
        co_await pending;

    // Read once, so all records of the batch are built with the same time.
    const utils::Instant now = m_deps.now();
    for (const auto& [index, checked] : checkedDrafts) {
        DraftOutcome built = _build(requests[index], *checked, context, now);
        // Each draft passes its hold check before the next is built. A held record has then
        // already left the known records and cannot clash with its followers.
        Future<DraftOutcome> held = _holdOnce(requests[index], checked, std::move(built), context);
        outcomes[index] = co_await held;
    }

    std::vector<DraftOutcome> result;
    result.reserve(outcomes.size());
    for (std::optional<DraftOutcome>& outcome : outcomes)
        result.push_back(std::move(*outcome));
    if (context.strictSources)
        result = _withUnplacedFiles(std::move(result), context);
    co_return result;
}

} // namespace pellum::dorvik
