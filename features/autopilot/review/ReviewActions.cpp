#include "features/autopilot/review/ReviewActions.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/review/ReviewService.h"

#include <QtCore/QLoggingCategory>

namespace pellum::autopilot {

namespace review_actions_local {

Q_LOGGING_CATEGORY(lcReviewControls, "features.autopilot.review", QtInfoMsg)

using Ports = ReviewActionsPorts;
using PortsPtr = std::shared_ptr<const Ports>;

QString keyText(const Ports& ports, const QString& key)
{
    return ports.text ? ports.text(key, {}) : key;
}

bool rootView(const Ports& ports)
{
    return ports.hasRootView && ports.hasRootView();
}

struct Resolved
{
    QStringList records;
    QStringList changes;
    bool empty() const { return records.isEmpty() && changes.isEmpty(); }
};

QStringList withoutRepeats(const QStringList& uids)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& uid : uids)
        if (!uid.isEmpty() && !seen.contains(uid)) {
            seen.insert(uid);
            out << uid;
        }
    return out;
}

QStringList sorted(const QSet<QString>& uids)
{
    QStringList out(uids.begin(), uids.end());
    out.sort();
    return out;
}

Future<Resolved> resolve(PortsPtr ports, ReviewActions::Ask ask)
{
    if (!ask.recordUids && !ask.changeUids) {
        const Ports::Waiting waiting = co_await ports->unreviewedIn(ask.collectionUid);
        co_return Resolved{sorted(waiting.records), sorted(waiting.changes)};
    }
    co_return Resolved{withoutRepeats(ask.recordUids.value_or(QStringList())),
                       withoutRepeats(ask.changeUids.value_or(QStringList()))};
}

struct AcceptResult
{
    std::optional<review::ReviewAccept> outcome;
    bool failed = false;
};

//! The accept itself; a failure is logged and kept in \a result.
Future<void> acceptStep(PortsPtr ports, QString collection, Resolved items, QString method, QVariantMap properties,
                        std::shared_ptr<AcceptResult> result)
{
    try {
        result->outcome = co_await ports->accept(items.changes, method, properties, items.records,
                                                 ReviewActions::confirmsAccept(method));
    } catch (...) {
        result->failed = true;
        qCWarning(lcReviewControls).noquote()
            << "ReviewActions: accepting" << items.records.size() << "records and" << items.changes.size()
            << "changes of" << collection << "failed:" << QString::fromStdString(errorText(std::current_exception()));
    }
}

QString summaryText(const Ports& ports, const review::ReviewAccept& outcome)
{
    QStringList parts;
    const auto add = [&](const char* key, qsizetype count) {
        if (count > 0)
            parts << ports.plural(QString::fromLatin1(key), int(count));
    };
    add("collections.review.bulk_accepted", outcome.accepted.size());
    add("collections.review.bulk_gone", outcome.gone.size());
    add("collections.review.bulk_stale", outcome.stale.size());
    add("collections.review.bulk_queued", outcome.queued.size());
    if (!outcome.failed.isEmpty())
        parts << keyText(ports, QStringLiteral("common.error_occurred"));
    return parts.join(QStringLiteral(" · "));
}

//! One accept with its feedback; a retry runs another without confirmation.
Future<bool> accept(PortsPtr ports, QString collection, Resolved items, bool confirm, QString method,
                    QVariantMap properties)
{
    auto result = std::make_shared<AcceptResult>();
    std::function<Future<void>()> step = [ports, collection, items, method, properties, result] {
        return acceptStep(ports, collection, items, method, properties, result);
    };
    if (confirm) {
        if (!rootView(*ports))
            co_return false;
        const int count = int(items.records.size() + items.changes.size());
        const bool all = method == QLatin1String("accept_all");
        ReviewQuestion question;
        question.title = keyText(*ports, all ? QStringLiteral("collections.review.accept_all_title")
                                             : QStringLiteral("collections.review.accept_selected_title"));
        question.message = ports->plural(QStringLiteral("collections.review.accept_all_message"), count);
        question.confirmLabel = keyText(*ports, all ? QStringLiteral("collections.review.accept_all")
                                                    : QStringLiteral("collections.review.accept_selected"));
        question.cancelLabel = keyText(*ports, QStringLiteral("common.cancel"));
        // The accept runs while the question stays up.
        const bool confirmed = co_await ports->confirm(question, step);
        if (!confirmed) {
            if (ports->countCollection)
                ports->countCollection(QStringLiteral("acceptAllCancelled"));
            co_return false;
        }
    } else {
        co_await step();
    }
    if (rootView(*ports)) {
        const auto retry = [ports, collection, method, properties](Resolved again) {
            return [ports, collection, method, properties, again] {
                async::detach(accept(ports, collection, again, false, method, properties), "review controls: retry");
            };
        };
        const std::optional<review::ReviewAccept>& outcome = result->outcome;
        if (!result->failed && outcome) {
            const QString text = summaryText(*ports, *outcome);
            if (!outcome->failed.isEmpty()) {
                if (ports->error)
                    ports->error(text, keyText(*ports, QStringLiteral("common.try_again")),
                                 retry(Resolved{{}, sorted(outcome->failed)}));
            } else if ((!outcome->gone.isEmpty() || !outcome->stale.isEmpty()) && ports->warning) {
                ports->warning(text);
            }
        } else if (ports->error) {
            ports->error(keyText(*ports, QStringLiteral("common.error_occurred")),
                         keyText(*ports, QStringLiteral("common.try_again")), retry(items));
        }
    }
    // A caller moves on only when something went ahead: a failed attempt, or one in which
    // every item failed or was left stale, leaves it where it is, under the retry bar.
    if (result->failed || !result->outcome)
        co_return false;
    const review::ReviewAccept& outcome = *result->outcome;
    co_return !outcome.accepted.isEmpty() || !outcome.queued.isEmpty() || !outcome.gone.isEmpty();
}

Future<void> undo(PortsPtr ports, std::function<Future<bool>()> run, int count)
{
    bool undone = false;
    try {
        if (run)
            undone = co_await run();
    } catch (...) {
        qCWarning(lcReviewControls).noquote() << "ReviewActions: undoing a decline of" << count << "items failed:"
                                              << QString::fromStdString(errorText(std::current_exception()));
    }
    if (undone && ports->countCollection)
        ports->countCollection(QStringLiteral("declineUndone"));
    if (!undone && rootView(*ports) && ports->warning)
        ports->warning(keyText(*ports, QStringLiteral("collections.review.undo_too_late")));
}

Future<bool> decline(PortsPtr ports, ReviewActions::Ask ask)
{
    const std::optional<QRectF> anchor = ask.anchor;
    const Resolved items = co_await resolve(ports, ask);
    if (items.empty())
        co_return false;
    std::optional<QString> reason;
    if (ReviewActions::asksReason(ask.method)) {
        if (!rootView(*ports) || !ports->pickReason)
            co_return false;
        const std::optional<DeclineReasonAnswer> picked = co_await ports->pickReason(anchor);
        if (!picked)
            co_return false;
        reason = picked->reason;
    }
    review::ReviewDecline outcome;
    try {
        outcome = co_await ports->decline(items.changes, ask.method, ask.properties, items.records);
    } catch (...) {
        qCWarning(lcReviewControls).noquote()
            << "ReviewActions: declining" << items.records.size() << "records and" << items.changes.size()
            << "changes of" << ask.collectionUid << "failed:"
            << QString::fromStdString(errorText(std::current_exception()));
        if (rootView(*ports) && ports->error)
            ports->error(keyText(*ports, QStringLiteral("common.error_occurred")), {}, {});
        co_return false;
    }
    if (outcome.count() == 0)
        co_return false;
    if (reason && !outcome.items.empty() && ports->declineReason)
        ports->declineReason(outcome.items, ask.method, *reason);
    if (rootView(*ports) && ports->info) {
        const int count = outcome.count();
        QString text;
        if (count < 2)
            text = keyText(*ports, outcome.records.isEmpty() ? QStringLiteral("varnel.review.change_declined")
                                                             : QStringLiteral("collections.review.declined"));
        else
            text = ports->plural(QStringLiteral("collections.review.bulk_declined"), count);
        std::function<Future<bool>()> run = outcome.undo;
        ports->info(text, keyText(*ports, QStringLiteral("common.undo")),
                    [ports, run, count] { async::detach(undo(ports, run, count), "review controls: undo"); },
                    ReviewActions::kUndoShown);
    }
    co_return true;
}

Future<bool> saveEdits(PortsPtr ports, QString changeUid, extraction::AiRecordChange edited)
{
    if (!ports->reviseChange)
        co_return false;
    try {
        co_return co_await ports->reviseChange(changeUid, std::move(edited));
    } catch (...) {
        qCWarning(lcReviewControls).noquote() << "ReviewActions: saving edits to change" << changeUid << "failed:"
                                              << QString::fromStdString(errorText(std::current_exception()));
    }
    if (rootView(*ports) && ports->error)
        ports->error(keyText(*ports, QStringLiteral("common.error_occurred")), {}, {});
    co_return false;
}

} // namespace review_actions_local

ReviewActions::ReviewActions(ReviewActionsPorts ports)
{
    requirePorts("ReviewActions", {{"accept", bool(ports.accept)},
                                   {"decline", bool(ports.decline)},
                                   {"unreviewedIn", bool(ports.unreviewedIn)},
                                   {"hasRootView", bool(ports.hasRootView)},
                                   {"confirm", bool(ports.confirm)},
                                   {"pickReason", bool(ports.pickReason)},
                                   {"text", bool(ports.text)},
                                   {"plural", bool(ports.plural)}});
    m_ports = std::make_shared<const ReviewActionsPorts>(std::move(ports));
}

bool ReviewActions::confirmsAccept(const QString& method)
{
    return method == QLatin1String("accept_all") || method == QLatin1String("selection");
}

bool ReviewActions::asksReason(const QString& method)
{
    return method == QLatin1String("single") || method == QLatin1String("decline_all");
}

Future<bool> ReviewActions::acceptAll(Ask ask) const
{
    using namespace review_actions_local;
    PortsPtr ports = m_ports;
    const Resolved items = co_await resolve(ports, ask);
    if (items.empty())
        co_return false;
    co_return co_await accept(ports, ask.collectionUid, items, confirmsAccept(ask.method), ask.method, ask.properties);
}

Future<bool> ReviewActions::decline(Ask ask) const
{
    return review_actions_local::decline(m_ports, std::move(ask));
}

Future<bool> ReviewActions::saveEdits(QString changeUid, extraction::AiRecordChange edited) const
{
    return review_actions_local::saveEdits(m_ports, std::move(changeUid), std::move(edited));
}

QString ReviewActions::summary(const review::ReviewAccept& outcome) const
{
    return review_actions_local::summaryText(*m_ports, outcome);
}

} // namespace pellum::autopilot
