// The two commit calls and the mirroring of their result into this device's services.
#include "services/extraction/data/repository/ExtractionRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/extraction/data/repository/CommitMirrorTargets.h"
#include "services/extraction/data/repository/RemoteExtractionRepository.h"

#include <nlohmann/json.hpp>

namespace pellum::extraction {

namespace extraction_repository_commits {

//! The lists every commit sends, from \a payload.
void putPayload(Json& params, const AiCommitPayload& payload)
{
    // The three lists travel under the same parameter names for a run's chunk and for a
    // conversation, so a change to a name here reaches both commit procedures.
    params["p_records"] = payload.recordsJson();
    params["p_updates"] = payload.updatesJson();
    params["p_contacts"] = payload.contactsJson();
}

// Works for any item type with a `toCommitJson()`; commitChunkV2 uses it for coverage and for room
// states. The order of the items is kept.
template<typename T>
Json commitList(const std::vector<T>& items)
{
    // Starts as an array because a default Json is null: with no items the parameter is sent as
    // `[]`, not as null.
    Json out = Json::array();
    for (const T& item : items)
        out.push_back(item.toCommitJson());
    return out;
}

// \a what is put straight before the error text, so callers end it with a colon and a space.
void logFailure(const char* what, const std::exception_ptr& error)
{
    qCInfo(lcExtractionData).noquote() << logging::text(std::string(what) + errorText(error));
}

} // namespace extraction_repository_commits

namespace erc = extraction_repository_commits;

// Only sends the chunk and reads the answer; nothing local changes here. The caller passes the
// result to applyCommitResult to bring this device in line.
Future<AiCommitResult> ExtractionRepository::commitChunkV2(std::vector<ExtractionCoverage> coverage,
                                                           AiCommitPayload payload,
                                                           std::vector<ExtractionRoomState> roomStates, QString run)
{
    Future<void> started = initializeBoth();
    co_await started;
    // The lease is looked at after the start-up wait, so a lease set or dropped during that wait
    // counts. With a lease on run "r1", a commit for "r1" carries its token and a commit for "r2"
    // carries none.
    std::optional<QString> token;
    if (m_currentLease && m_currentLease->run == run)
        token = m_currentLease->token;
    Json params = Json::object();
    params["p_run"] = run.toStdString();
    erc::putPayload(params, payload);
    params["p_coverage"] = erc::commitList(coverage);
    params["p_room_states"] = erc::commitList(roomStates);
    // Without a matching lease the key is left out altogether, not sent as null.
    if (token)
        params["p_token"] = token->toStdString();
    Future<Json> call = remote().rpc("v2_extraction_commit_chunk", std::move(params));
    co_return AiCommitResult::fromJson(co_await call);
}

// Unlike a chunk, a conversation's commit belongs to no run: it names the workspace itself and
// sends no coverage, room states or lease token.
Future<AiCommitResult> ExtractionRepository::chatCommit(QString conversation, QString organisation,
                                                        AiCommitPayload payload)
{
    Future<void> started = initializeBoth();
    co_await started;
    Json params = Json::object();
    params["p_org"] = organisation.toStdString();
    params["p_conversation"] = conversation.toStdString();
    erc::putPayload(params, payload);
    Future<Json> call = remote().rpc("v1_ai_chat_commit", std::move(params));
    co_return AiCommitResult::fromJson(co_await call);
}

// The backend has already committed when this runs, so a failed step cannot undo anything and only
// leaves this device behind. \a result is taken by value and therefore lives in the coroutine
// across every wait below.
Future<void> ExtractionRepository::applyCommitResult(AiCommitResult result)
{
    const CommitMirrorTargets& targets = m_collaborators.commits;
    if (!result.contacts.empty()) {
        try {
            Future<void> mirrored = targets.mirrorContacts(result.contacts);
            co_await mirrored;
        } catch (...) {
            erc::logFailure("mirroring the contacts of a commit failed: ", std::current_exception());
        }
    }
    // Kept in a local so that the rows outlive the wait for mirrorRecords.
    const CommitRows records = result.recordRows();
    if (!records.empty()) {
        try {
            // The callback receives the uids the target skipped; they are read again from the
            // backend in a separate task, so this step does not wait for them. It captures this
            // repository.
            Future<void> mirrored =
                targets.mirrorRecords(records, [this](QSet<QString> skipped) { refreshRecordsLater(std::move(skipped)); });
            co_await mirrored;
        } catch (...) {
            erc::logFailure("mirroring the records of a commit failed: ", std::current_exception());
            // After a failure it is unknown which records were stored, so all of the commit's
            // record uids are refreshed. The call only starts a task, which matters here because a
            // catch block cannot co_await.
            refreshRecordsLater(result.recordUids());
        }
    }
    try {
        Future<void> started = initialize();
        co_await started;
        std::vector<AiRecordChange> changes;
        for (const auto& row : result.changeRows()) {
            // Each row has its own try, so one unreadable change costs only itself: of three rows
            // with a bad second one, the first and third are still mirrored.
            try {
                changes.push_back(AiRecordChange::fromJson(*row));
            } catch (...) {
                // Looks the uid up with care because the row has just failed to read: a missing or
                // non-text uid gives an empty name in the log instead of a second exception, which
                // would skip the mirroring below.
                const auto uid = row->find("uid");
                const std::string name = uid != row->end() && uid->is_string() ? uid->get<std::string>() : std::string();
                qCInfo(lcExtractionData).noquote() << logging::text("reading committed change " + name
                                                                    + " failed: " + errorText(std::current_exception()));
            }
        }
        // Runs even when no change could be read, since coverage and room states still have to be
        // stored.
        Future<void> mirrored = mirror(result.coverage, result.roomStates, std::move(changes));
        co_await mirrored;
    } catch (...) {
        erc::logFailure("mirroring the changes of a commit failed: ", std::current_exception());
    }
    // Comes last so that the reload sees what the steps above stored, and runs even when one of
    // them failed.
    try {
        Future<void> reloaded = targets.reload();
        co_await reloaded;
    } catch (...) {
        erc::logFailure("reloading after a commit failed: ", std::current_exception());
    }
}

void ExtractionRepository::refreshRecordsLater(QSet<QString> uids)
{
    if (uids.isEmpty())
        return;
    // Its own task: nobody waits for it, and its failure ends here, logged.
    const auto count = uids.size();
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine, whereas captures would die with the lambda object when this function returns,
    // while the task may still be running.
    auto task = [](std::function<Future<void>(QSet<QString>)> refresh, QSet<QString> uids,
                   qsizetype count) -> Future<void> {
        try {
            Future<void> refreshed = refresh(std::move(uids));
            co_await refreshed;
        } catch (...) {
            qCInfo(lcExtractionData).noquote() << logging::text("refreshing " + std::to_string(count)
                                                                + " committed records failed: " + errorText(std::current_exception()));
        }
    };
    // The task gets its own copy of the refresh function, so it does not reach back into this
    // repository once started.
    async::detach(task(m_collaborators.commits.refreshRecords, std::move(uids), count),
                  "ExtractionRepository: refreshing committed records");
}

} // namespace pellum::extraction
