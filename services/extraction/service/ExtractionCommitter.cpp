/*
 * Commits one chunk in a fixed order (files up, payload out, result applied) and, when the send
 * fails, decides which uploaded files may stay. The public commit only hands over to run, a static
 * coroutine that works on a shared, constant set of callbacks and so does not touch the committer
 * object. run sends through sendWithRetry; if that fails, isRefusal picks the cleanup: discard the
 * new files outright, or let keepWhatLanded ask the backend first. The send's failure is thrown
 * again once the cleanup is done.
 */
#include "services/extraction/service/ExtractionCommitter.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/Record.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>

#include <utility>

namespace pellum::extraction {

namespace extraction_committer {

QString textOf(const std::exception_ptr& error)
{
    return QString::fromStdString(errorText(error));
}

//! The code of a backend query error; none for any other failure.
std::optional<QString> queryCode(const std::exception_ptr& failure)
{
    // An exception_ptr shows its type only when rethrown, so the catch clauses do the sorting. The
    // pointer must not be null, as rethrow_exception requires a real exception.
    try {
        std::rethrow_exception(failure);
    } catch (const supabase::PostgrestException& error) {
        return QString::fromStdString(error.code());
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace extraction_committer

namespace ec = extraction_committer;

ExtractionCommitter::ExtractionCommitter(Send send, Apply apply, Refresh refresh,
                                         std::shared_ptr<const ExtractionCommitFiles> files)
    : m_parts(std::make_shared<const Parts>(Parts{std::move(send), std::move(apply), std::move(refresh), std::move(files)}))
{
}

bool ExtractionCommitter::isRefusal(const std::exception_ptr& failure)
{
    // The pattern takes exactly three digits: "503" is a server error, while the five-character
    // "23505" is not and so counts as a refusal. A failure that is no query error has no code and
    // is never a refusal.
    static const QRegularExpression serverError(QStringLiteral("^5\\d\\d$"));
    const std::optional<QString> code = ec::queryCode(failure);
    return code && !serverError.match(*code).hasMatch();
}

bool ExtractionCommitter::isLockConflict(const std::exception_ptr& failure)
{
    const std::optional<QString> code = ec::queryCode(failure);
    return code && (*code == QLatin1String("40P01") || *code == QLatin1String("40001"));
}

Future<ExtractionCommitOutcome> ExtractionCommitter::commit(AiCommitPayload payload, std::function<bool()> isCancelled) const
{
    return run(m_parts, std::move(payload), std::move(isCancelled));
}

Future<ExtractionCommitOutcome> ExtractionCommitter::run(std::shared_ptr<const Parts> parts, AiCommitPayload payload,
                                                         std::function<bool()> isCancelled)
{
    // co_await is not allowed inside a catch handler, so the handlers in run only note what
    // happened and the cleanup that has to wait comes after them.
    std::optional<ExtractionCommitFiles::Uploaded> uploaded;
    bool stopped = false;
    try {
        Future<ExtractionCommitFiles::Uploaded> uploading = parts->files->uploadPayload(payload, isCancelled);
        uploaded = co_await uploading;
    } catch (const ExtractionCommitStopped&) {
        stopped = true;
    }
    if (stopped) {
        // uploaded is still empty here, so the list of files has to come from the payload as it
        // was handed in.
        Future<void> discarded = parts->files->discardFiles(payload.newFiles());
        co_await discarded;
        throw ExtractionCommitStopped();
    }

    std::optional<AiCommitResult> result;
    std::exception_ptr failure;
    try {
        // The payload is passed as a copy, not moved, because both failure branches below still
        // read its files or records.
        Future<AiCommitResult> sent = sendWithRetry(parts, uploaded->payload);
        result = co_await sent;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A lock conflict that also fails on the second try lands here: "40P01" is no 5xx status,
        // so it counts as a refusal.
        if (isRefusal(failure)) {
            Future<void> discarded = parts->files->discardFiles(uploaded->payload.newFiles());
            co_await discarded;
        } else {
            Future<void> kept = keepWhatLanded(parts, uploaded->payload.records());
            co_await kept;
        }
        std::rethrow_exception(failure);
    }

    // This stands outside the try block on purpose of order: the backend has accepted the commit
    // by now, so a failure here must not reach the file cleanup above.
    Future<void> applied = parts->apply(*result);
    co_await applied;
    co_return ExtractionCommitOutcome::from(*result, uploaded->filesLeftOff);
}

Future<AiCommitResult> ExtractionCommitter::sendWithRetry(std::shared_ptr<const Parts> parts, AiCommitPayload payload)
{
    std::exception_ptr failure;
    try {
        // The first send gets a copy, which keeps the payload whole for a second one.
        Future<AiCommitResult> sent = parts->send(payload);
        co_return co_await sent;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isLockConflict(failure))
        std::rethrow_exception(failure);
    qCWarning(lcExtraction).noquote() << "ExtractionCommitter: the commit lost a lock race, sending it again: "
                                             + ec::textOf(failure);
    // There is no third try: whatever this send throws goes to the caller.
    Future<AiCommitResult> again = parts->send(std::move(payload));
    co_return co_await again;
}

Future<void> ExtractionCommitter::keepWhatLanded(std::shared_ptr<const Parts> parts,
                                                 std::vector<collection::Record> creates)
{
    if (creates.empty())
        co_return;
    QSet<QString> uids;
    for (const collection::Record& record : creates)
        uids.insert(record.uid());
    // None means the question itself failed, and then no file is discarded. An empty set is an
    // answer: nothing landed, and the files of all creates go.
    std::optional<QSet<QString>> landed;
    try {
        Future<QSet<QString>> asked = parts->refresh(uids);
        landed = co_await asked;
    } catch (...) {
        qCWarning(lcExtraction).noquote() << "ExtractionCommitter: could not ask which creates landed, keeping their files: "
                                                 + ec::textOf(std::current_exception());
    }
    if (!landed)
        co_return;
    // With creates a, b and c and landed {b}, a and c end up here and b keeps its files.
    std::vector<collection::Record> lost;
    for (collection::Record& record : creates)
        if (!landed->contains(record.uid()))
            lost.push_back(std::move(record));
    Future<void> discarded = parts->files->discardAll(std::move(lost));
    co_await discarded;
}

} // namespace pellum::extraction
