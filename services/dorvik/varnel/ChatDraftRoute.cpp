/*
 * Takes the records a drafting tool has produced in a chat and carries them to the server, then
 * answers with text for the model and a result list for the program. wrapBatch runs the tool and
 * passes its drafts to run, which commitBatch also uses directly. run builds one payload, uploads
 * its files, sends it through send and sorts the reply into numbered lines; new records fall back
 * to this device when the commit does not get through. Before an edit, targetLookup and
 * checkTarget use check to settle whether a record may still be changed. They all work on one
 * immutable Shared object.
 */
#include "services/dorvik/varnel/ChatDraftRoute.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"
#include "services/extraction/models/ExtractionDraftedRecord.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"
#include "services/extraction/service/ExtractionCommitter.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <set>

namespace pellum::dorvik::varnel {

// What a route's running work needs, held through a shared pointer to const: the static coroutines
// take their own copy of the pointer, so a commit under way does not depend on the route object
// staying alive.
struct ChatDraftRoute::Shared
{
    ChatDraftServices services;
    std::shared_ptr<const extraction::ExtractionUpdateFilter> filter;
};

namespace chat_draft_route_local {

QString optionalText(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

// The number is the entry's index in the tool request, not the record's own number: entry 2
// drafted as record 57 starts with "#2: drafted as #57".
std::string entryLine(int number, const std::string& rest)
{
    return "#" + std::to_string(number) + ": " + rest;
}

//! The message of a backend refusal, else the failure's text.
std::string refusalMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const supabase::PostgrestException& error) {
        return error.what();
    } catch (...) {
    }
    return errorText(failure);
}

//! The names of the fields a payload leaves unchanged for \a uid.
QStringList leftOutOf(const extraction::AiCommitPayload& payload, const QString& uid)
{
    QStringList names;
    for (const auto& [recordUid, fields] : payload.leftUnchanged()) {
        if (recordUid != uid)
            continue;
        for (const collection::SchemaFieldPtr& field : fields) {
            if (field)
                names << field->name();
        }
    }
    return names;
}

bool hasUpdateFor(const extraction::AiCommitPayload& payload, const QString& uid)
{
    return std::any_of(payload.updates().begin(), payload.updates().end(),
                       [&uid](const extraction::AiCommitUpdate& update) { return update.record.uid() == uid; });
}

//! The entry lines as one block, one a line, then \a rest.
std::vector<std::string> answerParts(const std::vector<std::string>& lines, std::vector<std::string> rest)
{
    std::string block;
    for (const std::string& line : lines)
        block += (block.empty() ? "" : "\n") + line;
    // The block goes first so that the per-entry lines lead the answer. Without lines it is an
    // empty string, which text() drops.
    rest.insert(rest.begin(), std::move(block));
    return rest;
}

bool isGoneOnDevice(const std::optional<collection::Record>& record)
{
    // An absent record is not called gone here: the refresh in check may still bring it to this
    // device, and check decides after that.
    return record && (record->data().deletedOn || record->data().pendingReview == collection::PendingReview::reject);
}

} // namespace chat_draft_route_local

namespace cdr = chat_draft_route_local;

QString toString(ChatDraftOutcome outcome)
{
    switch (outcome) {
    case ChatDraftOutcome::created: return QStringLiteral("created");
    case ChatDraftOutcome::savedLocally: return QStringLiteral("savedLocally");
    case ChatDraftOutcome::amended: return QStringLiteral("amended");
    case ChatDraftOutcome::changePending: return QStringLiteral("changePending");
    case ChatDraftOutcome::gone: return QStringLiteral("gone");
    case ChatDraftOutcome::unchanged: return QStringLiteral("unchanged");
    }
    return QStringLiteral("unchanged");
}

bool leftWork(ChatDraftOutcome outcome)
{
    return outcome != ChatDraftOutcome::gone && outcome != ChatDraftOutcome::unchanged;
}

QString ChatDraftResult::toString() const
{
    // The namespace is spelled out because inside this member the plain name toString finds the
    // member and not the free function.
    return QStringLiteral("ChatDraftResult(") + varnel::toString(outcome) + QStringLiteral(", record: ") + record
           + QStringLiteral(", collection: ") + cdr::optionalText(collection) + QStringLiteral(", change: ")
           + cdr::optionalText(change) + QStringLiteral(", number: ")
           + (number ? QString::number(*number) : QStringLiteral("null")) + QLatin1Char(')');
}

QString ChatDraftBatchResult::toString() const
{
    QStringList parts;
    for (const ChatDraftResult& result : results)
        parts << result.toString();
    return QStringLiteral("ChatDraftBatchResult([") + parts.join(QStringLiteral(", ")) + QStringLiteral("])");
}

ChatDraftRoute::ChatDraftRoute(ChatDraftServices services)
{
    const ChatDraftServices& s = services;
    if (!s.currentUserId || !s.recordByUid || !s.refreshFromServer || !s.flushAccept || !s.commit || !s.applyResult
        || !s.writeOnDevice || !s.files || !s.environment)
        throw ArgumentError("ChatDraftRoute needs every one of its services");
    // The filter is made first, since the next statement moves services away and
    // services.environment would then be read from a moved-from object.
    auto filter = std::make_shared<const extraction::ExtractionUpdateFilter>(services.environment);
    m_shared = std::make_shared<const Shared>(Shared{std::move(services), std::move(filter)});
}

std::string ChatDraftRoute::text(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts) {
        // Each part is trimmed and blank ones are dropped, so callers can add a note that may be
        // empty without testing it. The parts "#1: done.", "" and "Tell the user." come out as two
        // paragraphs with one blank line between them.
        const QString trimmed = QString::fromStdString(part).trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!out.empty())
            out += "\n\n";
        out += trimmed.toStdString();
    }
    return out;
}

std::string ChatDraftRoute::unchangedNote(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    return "Left unchanged: " + names.join(QStringLiteral(", ")).toStdString()
           + ". You cannot change a record's Team Members, even when the user asks: tell them they can change "
           + (names.size() == 1 ? "it" : "these") + " themselves on the record.";
}

std::string ChatDraftRoute::filesNote(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    return std::to_string(names.size()) + " attachment(s) could not be uploaded, so they were left off the record: "
           + names.join(QStringLiteral(", ")).toStdString() + ". Tell the user, and that they can add them to the record by hand.";
}

std::string ChatDraftRoute::label(std::optional<std::int64_t> number)
{
    return number ? "#" + std::to_string(*number) : std::string("a record");
}

std::optional<std::int64_t> ChatDraftRoute::numberOf(const std::shared_ptr<const Json>& row)
{
    if (!row || !row->is_object())
        return std::nullopt;
    const auto found = row->find("seq_no");
    if (found == row->end())
        return std::nullopt;
    // The number may arrive as a JSON number or as text: 57 and "57" both become 57. Whatever does
    // not parse whole, such as null or 57.5, gives none instead of an error.
    const std::string written = found->is_string() ? found->get<std::string>() : found->dump();
    bool ok = false;
    const qlonglong value = QString::fromStdString(written).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// The returned function accepts an id only if it is in known, then runs check on it and puts the
// checked copy back into known. A refusal travels as text in the target, not as an exception.
std::function<Future<DraftTarget>(QString uid)> ChatDraftRoute::targetLookup(std::shared_ptr<KnownRecords> known) const
{
    // The captures live in the function object and not in the coroutine's frame, so the object has
    // to outlive each call it has started.
    return [shared = m_shared, known = std::move(known)](QString uid) -> Future<DraftTarget> {
        if (!known->contains(uid))
            co_return DraftTarget{std::nullopt, "`" + uid.toStdString()
                                                    + "` is not a record found or drafted in this conversation. Never "
                                                      "pass an id from anywhere else."};
        Future<ChatDraftCheck> checking = check(shared, uid);
        ChatDraftCheck checked = co_await checking;
        if (!checked.record)
            co_return DraftTarget{std::nullopt, checked.refusal};
        // The drafting tool's outcome owns the record once it is drafted; until then the
        // entry keeps the newest copy the conversation saw.
        auto held = std::make_shared<const collection::Record>(*checked.record);
        known->insert(uid, held);
        co_return DraftTarget{*held, std::nullopt};
    };
}

Future<ChatDraftCheck> ChatDraftRoute::checkTarget(QString uid) const
{
    return check(m_shared, std::move(uid));
}

// Decides whether a record may be edited now, in a fixed order: the device's copy, a waiting
// accept, the server, then the device's copy again. Every refusal carries a text and no record. A
// draft that has merely not been sent yet gets a text about trying again, not the one for a record
// that is gone.
Future<ChatDraftCheck> ChatDraftRoute::check(std::shared_ptr<const Shared> shared, QString uid)
{
    const ChatDraftServices& s = shared->services;
    const ChatDraftCheck gone{std::nullopt, std::string(kGone)};
    Future<std::optional<collection::Record>> loading = s.recordByUid(uid);
    const std::optional<collection::Record> stored = co_await loading;
    // A record deleted or declined on this device needs no server call; one that is absent goes
    // on, as the refresh below may bring it in.
    if (cdr::isGoneOnDevice(stored))
        co_return gone;
    // An accept still waiting on this device is sent first, so the edit is judged against the
    // reviewed record and not against a draft.
    if (stored && stored->data().pendingReview == collection::PendingReview::accept) {
        std::optional<collection::RecordReviewOutcome> answer;
        bool failed = false;
        Future<std::optional<collection::RecordReviewOutcome>> flushing = s.flushAccept(uid);
        try {
            answer = co_await flushing;
        } catch (...) {
            failed = true;
        }
        if (failed) {
            qCWarning(lcVarnel).noquote() << "ChatDraftRoute: could not send the accept of " + uid + " before editing it";
            co_return ChatDraftCheck{std::nullopt, std::string(kNotSaved)};
        }
        if (answer == collection::RecordReviewOutcome::deleted || answer == collection::RecordReviewOutcome::absent)
            co_return gone;
    }

    // Stays empty when the refresh fails, which is a different case from a set without the uid:
    // only the latter means the server was asked and did not return the record.
    std::optional<QSet<QString>> onServer;
    Future<QSet<QString>> asking = s.refreshFromServer(QSet<QString>{uid});
    try {
        onServer = co_await asking;
    } catch (...) {
        qCWarning(lcVarnel).noquote() << "ChatDraftRoute: could not read " + uid
                                             + " from the server, going on with this device's copy";
    }

    // Read again because the accept and the refresh may both have changed the stored record; the
    // copy in stored is outdated from here on.
    Future<std::optional<collection::Record>> reloading = s.recordByUid(uid);
    const std::optional<collection::Record> fresh = co_await reloading;
    if (!fresh || cdr::isGoneOnDevice(fresh))
        co_return gone;
    if (!fresh->data().reviewed && fresh->data().createdByUid != s.currentUserId())
        co_return gone; // another member's draft is theirs alone
    if (!fresh->isOnServer())
        co_return ChatDraftCheck{std::nullopt, std::string("That draft has not reached the server yet, so it cannot be "
                                                           "changed: could not save, try again in a moment.")};
    // With the server out of reach this test is skipped and the device's copy decides.
    if (onServer && !onServer->contains(uid))
        co_return gone;
    co_return ChatDraftCheck{*fresh, std::nullopt};
}

// Returns the tool with a handler that first lets the given one draft and then commits what it
// drafted in the same call, so the model gets one answer covering both.
DorvikLlmTool ChatDraftRoute::wrapBatch(DorvikLlmTool tool, std::function<ChatDraftStaging()> stagingOf) const
{
    const DorvikLlmTool::Handler drafting = tool.handler();
    auto shared = m_shared;
    DorvikLlmTool::Handler handler = [drafting, shared, stagingOf = std::move(stagingOf)](
                                         const std::string& callId, const std::optional<Json>& arguments,
                                         const ToolPreviewCallback& preview,
                                         const std::shared_ptr<DorvikLlmConversation>& conversation) -> Future<ToolAnswer> {
        const std::string conversationId = conversation ? conversation->id : std::string();
        Future<ToolAnswer> running = drafting(callId, arguments, preview, conversation);
        ToolAnswer answer = co_await running;
        std::vector<DraftOutcome> drafted;
        // Casting through a pointer gives null for a payload of another type; the answer then
        // counts as having no drafts instead of throwing.
        if (const auto* result = std::any_cast<DraftRecordsResult>(&answer.payload)) {
            for (const DraftOutcome& outcome : result->outcomes) {
                // run reads the record of each entry without a test, so entries without one are
                // dropped here; the tool's own text is still passed on.
                if (outcome.record)
                    drafted.push_back(outcome);
            }
        }
        if (drafted.empty())
            co_return ToolAnswer{std::move(answer.text), ChatDraftBatchResult{}};
        // stagingOf is called only here, once there is something to commit, so it supplies the
        // staging as it stands after drafting.
        Future<std::pair<std::string, std::vector<ChatDraftResult>>> committing =
            run(shared, std::move(drafted), QString::fromStdString(conversationId), stagingOf());
        std::pair<std::string, std::vector<ChatDraftResult>> committed = co_await committing;
        co_return ToolAnswer{text({answer.text, committed.first}), ChatDraftBatchResult{std::move(committed.second)}};
    };
    return tool.copyWith(std::move(handler), {});
}

// The direct way into run for drafts that did not come through a wrapped tool. Each entry needs a
// record and staging needs its commits, since run dereferences both.
Future<std::pair<std::string, std::vector<ChatDraftResult>>>
ChatDraftRoute::commitBatch(std::vector<DraftOutcome> entries, QString conversationId, ChatDraftStaging staging) const
{
    return run(m_shared, std::move(entries), std::move(conversationId), std::move(staging));
}

// Sends the payload and repeats it once, only after a lock conflict. Any other failure, and a
// failure of the second try, reaches the caller.
Future<extraction::AiCommitResult> ChatDraftRoute::send(std::shared_ptr<const Shared> shared,
                                                        extraction::AiCommitPayload payload, QString conversationId)
{
    std::exception_ptr failure;
    Future<extraction::AiCommitResult> sending = shared->services.commit(payload, conversationId);
    try {
        co_return co_await sending;
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is kept and the second
        // try happens after the block. It needs the payload again, which is why the first try does
        // not move it.
        failure = std::current_exception();
    }
    if (!extraction::ExtractionCommitter::isLockConflict(failure))
        std::rethrow_exception(failure);
    qCWarning(lcVarnel).noquote() << "ChatDraftRoute: the chat commit lost a lock race, sending it again";
    Future<extraction::AiCommitResult> again = shared->services.commit(std::move(payload), std::move(conversationId));
    co_return co_await again;
}

// Keeps a new record that could not be sent as an unreviewed draft on this device. A failed write
// is reported as no result, so it does not stop the records after it.
Future<std::optional<ChatDraftResult>> ChatDraftRoute::writeOnThisDevice(std::shared_ptr<const Shared> shared,
                                                                         collection::Record record,
                                                                         collection::Collection collection,
                                                                         QString conversationId, ChatDraftStaging staging)
{
    const collection::Record::Make& from = record.data();
    // The draft is built afresh instead of copied: identity, origin, values and chats are taken
    // over, and whatever is not set here keeps its default. The collection comes from the caller,
    // not from the record.
    collection::Record::Make make;
    make.uid = from.uid;
    make.reference = from.reference;
    make.organisationId = from.organisationId;
    make.collection = collection.uid();
    make.createdAt = from.createdAt;
    make.createdByUid = from.createdByUid;
    make.values = from.values;
    make.chats = from.chats;
    make.reviewed = false;
    make.conversation = conversationId;
    make.localRev = 0;
    const collection::Record draft = collection::Record::make(std::move(make));
    bool failed = false;
    Future<void> writing = shared->services.writeOnDevice(draft, std::move(staging));
    try {
        co_await writing;
    } catch (...) {
        failed = true;
        qCWarning(lcVarnel).noquote() << "ChatDraftRoute: writing chat draft " + draft.uid()
                                             + " on this device failed: "
                                             + QString::fromStdString(errorText(std::current_exception()));
    }
    if (failed)
        co_return std::nullopt;
    co_return ChatDraftResult{ChatDraftOutcome::savedLocally, draft.uid(), collection.uid(), std::nullopt, std::nullopt};
}

// Commits one batch together and words the outcome per entry. There are four answers: nothing to
// send, refused by the server, not delivered, and applied. Lines about edits that change nothing
// are collected before the send, so they appear in all four.
Future<std::pair<std::string, std::vector<ChatDraftResult>>>
ChatDraftRoute::run(std::shared_ptr<const Shared> shared, std::vector<DraftOutcome> entries, QString conversationId,
                    ChatDraftStaging staging)
{
    using Out = std::pair<std::string, std::vector<ChatDraftResult>>;
    std::vector<extraction::ExtractionDraftedRecord> drafts;
    for (const DraftOutcome& entry : entries) {
        extraction::ExtractionDraftedRecord draft{*entry.record, entry.request.collection,
                                                  entry.request.existing ? extraction::DraftedRecordKind::edit
                                                                         : extraction::DraftedRecordKind::create,
                                                  entry.request.existing};
        drafts.push_back(std::move(draft));
    }
    const extraction::AiCommitPayload built = extraction::AiCommitPayload::build(drafts, *staging.commits, *shared->filter);
    // Files go up before the commit, and from here on the payload returned with them replaces
    // built, so what is sent matches what was really uploaded.
    Future<extraction::ExtractionCommitFiles::Uploaded> uploading = shared->services.files->uploadPayload(built);
    const extraction::ExtractionCommitFiles::Uploaded uploaded = co_await uploading;
    const extraction::AiCommitPayload& payload = uploaded.payload;

    std::vector<std::string> lines;
    std::vector<std::string> notes;
    std::vector<ChatDraftResult> unchanged;
    // Record ids already answered for. Two entries may edit the same record, and then only the
    // first gets a line; the set serves both this loop and the one after the commit.
    std::set<QString> handled;
    for (const DraftOutcome& entry : entries) {
        if (!entry.request.existing)
            continue;
        const collection::Record& target = *entry.request.existing;
        // The order matters: an id with an update in the payload leaves at the first test and is
        // not put into handled. Were it inserted here, the loop after the commit would take it for
        // done and skip its line.
        if (cdr::hasUpdateFor(payload, target.uid()) || !handled.insert(target.uid()).second)
            continue;
        const QStringList leftOut = cdr::leftOutOf(payload, target.uid());
        // With nothing left out, entry 2 reads "#2: nothing changed, the record already says
        // that."; with fields left out it stops after "changed" and a note names them.
        lines.push_back(cdr::entryLine(entry.request.index, std::string("nothing changed")
                                                                + (leftOut.isEmpty() ? ", the record already says that" : "")
                                                                + "."));
        if (!leftOut.isEmpty())
            notes.push_back(unchangedNote(leftOut));
        unchanged.push_back({ChatDraftOutcome::unchanged, target.uid(), entry.request.collection.uid(), std::nullopt,
                             target.data().seqNo});
    }
    // No commit is sent for an empty payload, but files that could not be uploaded are still
    // mentioned.
    if (payload.isEmpty()) {
        std::vector<std::string> rest = notes;
        rest.push_back(filesNote(uploaded.filesLeftOff));
        co_return Out{text(cdr::answerParts(lines, std::move(rest))), std::move(unchanged)};
    }

    // After the send either result or failure is set, and the branches below rely on that: result
    // is dereferenced only after both failure branches have returned.
    std::optional<extraction::AiCommitResult> result;
    std::exception_ptr failure;
    Future<extraction::AiCommitResult> sending = send(shared, payload, conversationId);
    try {
        result = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }

    // The entry each update and new record of the payload belongs to.
    const auto entryOf = [&entries](const QString& uid, bool edit) -> const DraftOutcome* {
        for (const DraftOutcome& entry : entries) {
            // An edit is matched by the id of the record it changes, a new record by the id of its
            // draft, and the flag keeps the two kinds from matching each other.
            const bool isEdit = entry.request.existing.has_value();
            if (isEdit == edit && (edit ? entry.request.existing->uid() : entry.record->uid()) == uid)
                return &entry;
        }
        return nullptr;
    };

    if (failure && extraction::ExtractionCommitter::isRefusal(failure)) {
        qCWarning(lcVarnel).noquote() << "ChatDraftRoute: the server refused a batch of chat drafts: "
                                             + QString::fromStdString(errorText(failure));
        // A refused payload is not sent again from here, so the files uploaded for it are
        // discarded and nothing is written on this device.
        Future<void> discarding = shared->services.files->discardFiles(payload.newFiles());
        co_await discarding;
        co_return Out{text(cdr::answerParts(lines, {"Not saved: the server refused them (" + cdr::refusalMessage(failure)
                                                        + "). Tell the user they could not be saved."})),
                      std::move(unchanged)};
    }
    if (failure) {
        qCWarning(lcVarnel).noquote() << "ChatDraftRoute: the chat commit of a batch did not get through";
        std::vector<ChatDraftResult> results = std::move(unchanged);
        // Edits have no fallback on the device: they are reported as not saved. New records, in
        // the loop below, can be kept as local drafts.
        for (const extraction::AiCommitUpdate& update : payload.updates()) {
            if (const DraftOutcome* entry = entryOf(update.record.uid(), true))
                lines.push_back(cdr::entryLine(entry->request.index, kNotSaved));
        }
        for (const collection::Record& record : payload.records()) {
            const DraftOutcome* entry = entryOf(record.uid(), false);
            if (!entry)
                continue;
            Future<std::optional<ChatDraftResult>> writing =
                writeOnThisDevice(shared, record, entry->request.collection, conversationId, staging);
            const std::optional<ChatDraftResult> saved = co_await writing;
            if (saved) {
                lines.push_back(cdr::entryLine(entry->request.index,
                                               "drafted on this device: the server could not be reached, so it gets "
                                               "its number once the app syncs."));
                results.push_back(*saved);
            } else {
                lines.push_back(cdr::entryLine(entry->request.index, kNotSaved));
            }
        }
        co_return Out{text(cdr::answerParts(lines, {filesNote(uploaded.filesLeftOff)})), std::move(results)};
    }

    // The server's answer is applied before contacts are marked as committed; if applying fails,
    // the exception leaves here and they stay unmarked.
    Future<void> applying = shared->services.applyResult(*result);
    co_await applying;
    staging.commits->markCommitted(payload.contactUids());
    staging.commits->storeQueuedIdentifiers(payload.namedContactUids());
    const extraction::ExtractionCommitOutcome summary = extraction::ExtractionCommitOutcome::from(*result, uploaded.filesLeftOff);

    std::vector<ChatDraftResult> results = std::move(unchanged);
    bool createdOnServer = false;
    for (const DraftOutcome& entry : entries) {
        const collection::Collection& collection = entry.request.collection;
        if (!entry.request.existing) {
            const QString& uid = entry.record->uid();
            const auto recordResult = std::find_if(result->records.begin(), result->records.end(),
                                                   [&uid](const extraction::AiCommitRecordResult& r) { return r.uid == uid; });
            // Worked out first and excluded from created, so a record whose collection is gone is
            // not announced as drafted even if summary lists it.
            const bool collectionGone = recordResult != result->records.end()
                                        && recordResult->outcome == extraction::AiRecordOutcome::collectionGone;
            const bool created = !collectionGone
                                 && std::any_of(summary.records.begin(), summary.records.end(),
                                                [&uid](const extraction::CommittedRecord& c) { return c.uid == uid; });
            if (created) {
                const std::optional<std::int64_t> number =
                    recordResult != result->records.end() ? numberOf(recordResult->record) : std::nullopt;
                lines.push_back(cdr::entryLine(entry.request.index, "drafted as " + label(number) + " in "
                                                                        + collection.name().toStdString() + "."));
                results.push_back({ChatDraftOutcome::created, uid, collection.uid(), std::nullopt, number});
                createdOnServer = true;
            } else if (collectionGone) {
                // This case and the next add a line for the model but nothing to results, as no
                // record came of them.
                lines.push_back(cdr::entryLine(entry.request.index, "not drafted, the " + collection.name().toStdString()
                                                                        + " collection no longer exists."));
            } else {
                lines.push_back(cdr::entryLine(entry.request.index, kNotSaved));
            }
            continue;
        }
        const collection::Record& target = *entry.request.existing;
        const QString& uid = target.uid();
        // Skips edits already answered as unchanged, and a second entry for the same record.
        if (!cdr::hasUpdateFor(payload, uid) || !handled.insert(uid).second)
            continue;
        const QStringList leftOut = cdr::leftOutOf(payload, uid);
        if (!leftOut.isEmpty())
            notes.push_back(unchangedNote(leftOut));
        const auto updateResult = std::find_if(result->updates.begin(), result->updates.end(),
                                               [&uid](const extraction::AiCommitUpdateResult& u) { return u.recordUid == uid; });
        // The number known from the target is the starting value; one in the server's returned row
        // replaces it, so a row without a number does not erase it.
        std::optional<std::int64_t> number = target.data().seqNo;
        std::optional<QString> change;
        if (updateResult != result->updates.end()) {
            if (const std::optional<std::int64_t> returned = numberOf(updateResult->record))
                number = returned;
            // The change id is optional: a result without a change object, or with a uid that is
            // not text, leaves it empty.
            if (updateResult->change && updateResult->change->is_object()) {
                const auto changeUid = updateResult->change->find("uid");
                if (changeUid != updateResult->change->end() && changeUid->is_string())
                    change = QString::fromStdString(changeUid->get<std::string>());
            }
        }
        // The outcomes are tried in this order and the first match wins. An edit found in none of
        // the three sets is reported as not saved and adds nothing to results.
        if (summary.amended.contains(uid)) {
            lines.push_back(cdr::entryLine(entry.request.index, "changed the user's draft " + label(number)
                                                                    + ", still to check, in place: same record, same number."));
            results.push_back({ChatDraftOutcome::amended, uid, collection.uid(), std::nullopt, number});
        } else if (summary.pending.contains(uid)) {
            lines.push_back(cdr::entryLine(entry.request.index,
                                           "proposed a change to " + label(number)
                                               + ". The saved record stays as it is until the user accepts the change, on "
                                                 "the card in this chat or on the record."));
            results.push_back({ChatDraftOutcome::changePending, uid, collection.uid(), change, number});
        } else if (summary.gone.contains(uid)) {
            lines.push_back(cdr::entryLine(entry.request.index, kGone));
            results.push_back({ChatDraftOutcome::gone, uid, collection.uid(), std::nullopt, number});
        } else {
            lines.push_back(cdr::entryLine(entry.request.index, kNotSaved));
        }
    }

    std::vector<std::string> rest;
    if (createdOnServer)
        rest.push_back("New records wait \"to check\": only the user sees them until they accept or decline them.");
    for (const std::string& note : notes) {
        // Two records with the same fields left out give the same note, which is then said once.
        if (std::find(rest.begin(), rest.end(), note) == rest.end())
            rest.push_back(note);
    }
    rest.push_back(filesNote(summary.filesLeftOff));
    co_return Out{text(cdr::answerParts(lines, std::move(rest))), std::move(results)};
}

} // namespace pellum::dorvik::varnel
