/*
 * Turns each question into a numbered entry that holds a completer, announces it by signal and
 * hands the caller the matching future. A view takes the request with claim, may run the
 * confirming action, and then ends the question through answerConfirm or answerReason, which
 * remove the entry before completing the future. When the last view detaches or the object is
 * destroyed, the remaining questions are answered as declined or dismissed, so no caller is left
 * waiting.
 */
#include "features/autopilot/review/ReviewPrompts.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"

#include <QtCore/QVariantMap>

#include <algorithm>

namespace pellum::autopilot {

ReviewPrompts::ReviewPrompts(QObject* parent) : QObject(parent) {}

ReviewPrompts::~ReviewPrompts()
{
    dropAll();
}

Future<bool> ReviewPrompts::confirm(ReviewQuestion question, std::function<Future<void>()> onConfirm)
{
    if (!canAsk())
        return Future<bool>::ready(false);
    // Ids start at 1 and are not reused by this object, so a late answer to an ended question
    // finds no entry.
    const int id = ++m_nextId;
    Pending pending;
    pending.action = std::move(onConfirm);
    Future<bool> answer = pending.confirmed.future();
    const bool hasAction = bool(pending.action);
    // The entry must be stored before the signal goes out, because a directly connected view may
    // claim or even answer the question during the emit.
    m_pending.insert(id, std::move(pending));
    emit confirmRequested(id, question.title, question.message, question.confirmLabel, question.cancelLabel,
                          question.destructive, hasAction);
    return answer;
}

Future<std::optional<DeclineReasonAnswer>> ReviewPrompts::pickReason(std::optional<QRectF> anchor)
{
    if (!canAsk())
        return Future<std::optional<DeclineReasonAnswer>>::ready(std::nullopt);
    const int id = ++m_nextId;
    Pending pending;
    // An engaged reason marks the entry as a picker question; the answer methods and dropAll tell
    // the two kinds apart by it.
    pending.reason.emplace();
    Future<std::optional<DeclineReasonAnswer>> answer = pending.reason->future();
    m_pending.insert(id, std::move(pending));
    emit reasonRequested(id, anchor.value_or(QRectF()), anchor.has_value());
    return answer;
}

ReviewPrompts::PickerPlace ReviewPrompts::pickerPlace(std::optional<QRectF> anchor, std::optional<QSizeF> overlay)
{
    PickerPlace place;
    if (!overlay || overlay->isEmpty()) {
        place.fills = true;
        return place;
    }
    place.upwards = !anchor || anchor->center().y() > overlay->height() / 2;
    // With an overlay 400 wide and an anchor centred at x 380, centring gives 240, the right-hand
    // limit is 400 - 280 - 8 = 112, and the picker starts at 112.
    const double centre = anchor ? anchor->center().x() : overlay->width() / 2;
    // Centred on the anchor, but kept whole inside the overlay, 8 from its sides (the
    // start side wins in an overlay too narrow for both).
    place.left = std::max(kPickerMargin, std::min(centre - kPickerWidth / 2,
                                                  overlay->width() - kPickerWidth - kPickerMargin));
    if (!anchor)
        place.line = overlay->height() - 24;
    else
        place.line = place.upwards ? anchor->top() - 8 : anchor->bottom() + 8;
    return place;
}

QVariantMap ReviewPrompts::placeFor(const QRectF& anchor, bool hasAnchor, double overlayWidth, double overlayHeight) const
{
    const std::optional<QSizeF> overlay =
        overlayWidth > 0 && overlayHeight > 0 ? std::optional(QSizeF(overlayWidth, overlayHeight)) : std::nullopt;
    const PickerPlace place = pickerPlace(hasAnchor ? std::optional(anchor) : std::nullopt, overlay);
    return {{QStringLiteral("x"), place.left},
            {QStringLiteral("y"), place.line},
            {QStringLiteral("upwards"), place.upwards},
            {QStringLiteral("fills"), place.fills}};
}

void ReviewPrompts::attach()
{
    ++m_attached;
}

void ReviewPrompts::detach()
{
    if (m_attached == 0)
        return;
    // Views are counted, so questions survive until the last attached one leaves.
    if (--m_attached == 0)
        dropAll();
}

bool ReviewPrompts::claim(int id)
{
    if (!m_pending.contains(id) || m_claimed.contains(id))
        return false;
    m_claimed.insert(id);
    return true;
}

void ReviewPrompts::runConfirmAction(int id)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end() || found->reason || found->started)
        return;
    // The flag stays set after the action has been moved out, so a second press neither runs it
    // again nor reports an end.
    found->started = true;
    if (!found->action) {
        emit confirmActionEnded(id, false);
        return;
    }
    async::detach(runAction(id, std::exchange(found->action, {})), "review prompts: confirming");
}

// Reports the end of the action but leaves the question open: the view still has to call
// answerConfirm, after a failure too.
Future<void> ReviewPrompts::runAction(int id, std::function<Future<void>()> action)
{
    bool failed = false;
    try {
        co_await guarded(this, action());
    } catch (...) {
        // Once the owner is gone, no member or signal may be touched, so this error leaves the
        // coroutine instead of counting as a failed action.
        if (async::isOwnerGone(std::current_exception()))
            throw;
        failed = true;
    }
    emit confirmActionEnded(id, failed);
}

void ReviewPrompts::answerConfirm(int id, bool confirmed)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end() || found->reason)
        return;
    Completer<bool> answer = found->confirmed;
    // Erasing first means that whatever the completion sets off finds the question already ended;
    // the copied completer still answers the caller's future.
    m_pending.erase(found);
    m_claimed.remove(id);
    answer.complete(confirmed);
}

void ReviewPrompts::answerReason(int id, bool dismissed, const QString& reason)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end() || !found->reason)
        return;
    Completer<std::optional<DeclineReasonAnswer>> answer = *found->reason;
    m_pending.erase(found);
    m_claimed.remove(id);
    if (dismissed)
        answer.complete(std::nullopt);
    else
        answer.complete(DeclineReasonAnswer{reason.isEmpty() ? std::nullopt : std::optional<QString>(reason)});
}

void ReviewPrompts::dropAll()
{
    // Emptying the table before the loop lets handlers ask or answer without disturbing the
    // iteration.
    const QHash<int, Pending> pending = std::exchange(m_pending, {});
    m_claimed.clear();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        emit dropped(it.key());
        if (it->reason)
            Completer<std::optional<DeclineReasonAnswer>>(*it->reason).complete(std::nullopt);
        else
            Completer<bool>(it->confirmed).complete(false);
    }
}

} // namespace pellum::autopilot
