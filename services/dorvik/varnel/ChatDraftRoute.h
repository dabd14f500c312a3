#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/models/KnownRecords.h"
#include "services/extraction/models/AiCommitPayload.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/service/ExtractionCommitFiles.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::contact {
class ContactStaging;
}

namespace pellum::dorvik::varnel {

//! What happened to one entry of a chat draft commit.
enum class ChatDraftOutcome { created, savedLocally, amended, changePending, gone, unchanged };

//! "created", "savedLocally", …
QString toString(ChatDraftOutcome outcome);
//! Whether the outcome leaves the user something to review.
bool leftWork(ChatDraftOutcome outcome);

//! \brief One entry's outcome, for the transcript and the controller.
struct ChatDraftResult
{
    ChatDraftOutcome outcome = ChatDraftOutcome::created;
    QString record;
    std::optional<QString> collection;
    //! The proposed change's uid (changePending only).
    std::optional<QString> change;
    std::optional<std::int64_t> number;

    //! "ChatDraftResult(created, record: …, collection: …, change: …, number: …)".
    QString toString() const;
    bool operator==(const ChatDraftResult& other) const = default;
};

//! \brief The outcomes of one `draft_records` call of the assistant, in entry order.
struct ChatDraftBatchResult
{
    std::vector<ChatDraftResult> results;

    //! "ChatDraftBatchResult([…])".
    QString toString() const;
};

//! \brief Whether a record may be edited now: the record, or the refusal for the model.
struct ChatDraftCheck
{
    std::optional<collection::Record> record;
    std::optional<std::string> refusal;
};

//! \brief A conversation's contact staging, both sides: where drafting stages contacts and
//! what a commit sends and settles of them. One per assistant conversation.
struct ChatDraftStaging
{
    std::shared_ptr<contact::ContactStaging> drafting;
    std::shared_ptr<extraction::ContactStaging> commits;
    //! Closes the area: its contacts are forgotten even while a late commit still holds
    //! it. The conversation calls it when a new one starts and at reset; may be empty.
    std::function<void()> close{};
};

//! \brief What the route reaches; every member is required.
struct ChatDraftServices
{
    //! The signed-in backend user's id.
    std::function<std::optional<QString>()> currentUserId;
    //! The stored record of a uid, whatever its state.
    std::function<Future<std::optional<collection::Record>>(QString uid)> recordByUid;
    //! Fetches the records from the backend, mirrors them here and answers the uids the
    //! backend returned.
    std::function<Future<QSet<QString>>(QSet<QString> uids)> refreshFromServer;
    //! Sends the user's held accept of a record now; the server's answer for it.
    std::function<Future<std::optional<collection::RecordReviewOutcome>>(QString uid)> flushAccept;
    //! The backend's chat commit, marked as coming from the conversation of the id.
    std::function<Future<extraction::AiCommitResult>(extraction::AiCommitPayload payload, QString conversationId)> commit;
    //! Mirrors a commit's outcome here.
    std::function<Future<void>(extraction::AiCommitResult result)> applyResult;
    //! Writes a new record on this device for the collection sync to push, the staged
    //! contacts it names becoming real contacts.
    std::function<Future<void>(collection::Record record, ChatDraftStaging staging)> writeOnDevice;
    //! The upload of a commit's new files and the removal of refused ones.
    std::shared_ptr<const extraction::ExtractionCommitFiles> files;
    //! What edits are compared and payloads written with.
    std::shared_ptr<const collection::CollectionEnvironment> environment;
};

//! \brief The assistant's route for drafted records: whether a record may be edited, and
//! the one commit of each `draft_records` call, marked as coming from the conversation.
//!
//! The answer to the model has one "#N: …" line per entry, then the notes. When the backend
//! cannot be reached new records are written on this device and reach the backend with the
//! next collection sync; edits are not saved. Holds no state of its own.
class ChatDraftRoute
{
public:
    //! Throws ArgumentError when a service is missing.
    explicit ChatDraftRoute(ChatDraftServices services);

    //! The lookup the drafting tool is given for the records the model asks to change:
    //! only records of \a known, each checked with checkTarget and stored back into it.
    std::function<Future<DraftTarget>(QString uid)> targetLookup(std::shared_ptr<KnownRecords> known) const;
    //! Whether the record of \a uid may be edited now.
    Future<ChatDraftCheck> checkTarget(QString uid) const;
    //! \a tool with a handler that runs it and then commits what it drafted, its result a
    //! ChatDraftBatchResult. \a stagingOf gives the conversation's staging.
    DorvikLlmTool wrapBatch(DorvikLlmTool tool, std::function<ChatDraftStaging()> stagingOf) const;
    //! Commits the drafted \a entries (each with a record) in one commit.
    Future<std::pair<std::string, std::vector<ChatDraftResult>>> commitBatch(std::vector<DraftOutcome> entries,
                                                                            QString conversationId,
                                                                            ChatDraftStaging staging) const;

    static constexpr const char* kNotSaved = "Could not save, try again. Nothing was changed.";
    static constexpr const char* kGone =
        "That record no longer exists: the user declined or deleted it. Do not recreate it unless they ask.";

    //! The texts trimmed, empty ones dropped, the rest joined by an empty line.
    static std::string text(const std::vector<std::string>& parts);
    //! The note on person fields an edit cannot change; empty for none.
    static std::string unchangedNote(const QStringList& names);
    //! The note on attachments that could not be uploaded; empty for none.
    static std::string filesNote(const QStringList& names);
    //! "#<number>", or "a record" without one.
    static std::string label(std::optional<std::int64_t> number);
    //! The "seq_no" of a returned record row; none when absent or not a number.
    static std::optional<std::int64_t> numberOf(const std::shared_ptr<const Json>& row);

private:
    struct Shared;
    static Future<extraction::AiCommitResult> send(std::shared_ptr<const Shared> shared,
                                                   extraction::AiCommitPayload payload, QString conversationId);
    static Future<std::pair<std::string, std::vector<ChatDraftResult>>>
    run(std::shared_ptr<const Shared> shared, std::vector<DraftOutcome> entries, QString conversationId,
        ChatDraftStaging staging);
    static Future<ChatDraftCheck> check(std::shared_ptr<const Shared> shared, QString uid);
    static Future<std::optional<ChatDraftResult>> writeOnThisDevice(std::shared_ptr<const Shared> shared,
                                                                    collection::Record record,
                                                                    collection::Collection collection,
                                                                    QString conversationId, ChatDraftStaging staging);

    std::shared_ptr<const Shared> m_shared;
};

} // namespace pellum::dorvik::varnel
