/*
 * Turns a fill and its run into the words the fill views show. `varnelFillFactsOf` first copies
 * what matters into a plain struct, and the title, meta and status functions then read only that
 * struct, so they agree with each other within one rebuild. Message counts come from the run's
 * progress JSON, where a missing or ill-typed part means no count instead of an error. The waiting
 * line is apart from this and reads the queued requests directly.
 */
#include "features/assistant/state/VarnelFillStatus.h"

#include "core/utils/TextFormat.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::assistant {
namespace varnel_fill_status_local {

//! The plural text of \a key for \a count with its "{}" the count.
QString counted(const AssistantTexts& texts, const char* key, std::int64_t count)
{
    return utils::TextFormat::fillPlaceholders(texts.p(QString::fromLatin1(key), count), {QString::number(count)}, {});
}

std::optional<std::int64_t> messagesIn(const extraction::Json& progress, const char* part)
{
    // Checked from the outside in: `operator[]` on a const JSON object requires the key to exist,
    // so `contains` has to come first.
    if (!progress.is_object() || !progress.contains(part) || !progress[part].is_object())
        return std::nullopt;
    const extraction::Json& counts = progress[part];
    // Only a JSON integer counts; 12.0 or "12" gives none.
    if (!counts.contains("messages") || !counts["messages"].is_number_integer())
        return std::nullopt;
    return counts["messages"].get<std::int64_t>();
}

} // namespace varnel_fill_status_local

std::optional<std::pair<std::int64_t, std::int64_t>> varnelMessagesOf(const extraction::ExtractionRun& run)
{
    using namespace varnel_fill_status_local;
    const std::optional<std::int64_t> planned = messagesIn(run.progress(), "planned");
    const std::optional<std::int64_t> remaining = messagesIn(run.progress(), "remaining");
    if (!planned || *planned <= 0 || !remaining)
        return std::nullopt;
    // With 200 planned, 50 remaining gives {200, 150}. With 230 remaining the difference of -30
    // becomes 0, and a remaining count below 0 is held to 200 read.
    return std::pair{*planned, std::clamp<std::int64_t>(*planned - *remaining, 0, *planned)};
}

VarnelFillFacts varnelFillFactsOf(const extraction::ExtractionFill& fill, const QString& timeLeft)
{
    VarnelFillFacts facts;
    for (const collection::Collection& c : fill.collections())
        facts.names << c.name();
    facts.refill = fill.kind() == extraction::ExtractionFillKind::refill;
    facts.ended = fill.finished();
    // Without a run the status and messages stay empty and the planned rooms 0, which leaves the
    // meta line empty and makes an ended fill read as stopped.
    if (const extraction::ExtractionRunPtr run = fill.run()) {
        facts.runStatus = run->status();
        facts.messages = varnelMessagesOf(*run);
        facts.roomsPlanned = run->roomsPlanned();
    }
    // The counts are kept per collection uid; the card needs only their sum.
    for (const auto& [uid, count] : fill.found())
        facts.found += count;
    facts.filled = static_cast<int>(fill.updated().size());
    facts.timeLeft = timeLeft;
    return facts;
}

QString varnelFillTitle(const VarnelFillFacts& fill, const AssistantTexts& texts)
{
    const char* key = fill.refill ? (fill.ended ? "varnel.fill.refill_card_title_done" : "varnel.fill.refill_card_title")
                                  : (fill.ended ? "varnel.fill.card_title_done" : "varnel.fill.card_title");
    return texts.t(QString::fromLatin1(key), {fill.names.join(QStringLiteral(", "))});
}

QString varnelFillPercent(double progress)
{
    // The cast cuts instead of rounding, so 0.999 gives 99% and a running fill does not read 100%
    // early. Values outside 0 to 1 are held to the ends: 1.2 gives 100%.
    return QString::number(static_cast<int>(std::clamp(progress, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

QString varnelFillMeta(const VarnelFillFacts& fill, const AssistantTexts& texts)
{
    using namespace varnel_fill_status_local;
    QStringList parts;
    if (fill.roomsPlanned > 0)
        parts << counted(texts, "varnel.fill.chats", fill.roomsPlanned);
    // The pair is planned first, read second, while the running text takes them the other way
    // round. An ended fill shows the read count alone.
    if (fill.messages) {
        const auto [planned, read] = *fill.messages;
        parts << (fill.ended ? counted(texts, "varnel.fill.messages_total", read)
                             : texts.t(QStringLiteral("varnel.fill.messages"), {QString::number(read), QString::number(planned)}));
    }
    return parts.join(QStringLiteral(" · "));
}

QString varnelFillDoneStatus(const VarnelFillFacts& fill, const AssistantTexts& texts)
{
    using namespace varnel_fill_status_local;
    return fill.refill ? counted(texts, "varnel.fill.filled_total", fill.filled) : counted(texts, "varnel.fill.found_total", fill.found);
}

QString varnelFillCardStatus(const VarnelFillFacts& fill, const AssistantTexts& texts)
{
    using namespace varnel_fill_status_local;
    // An empty run status does not equal `done`, so a fill that ended without a run also reads as
    // stopped.
    if (fill.ended)
        return fill.runStatus == extraction::ExtractionRunStatus::done ? varnelFillDoneStatus(fill, texts)
                                                                       : texts.t(QStringLiteral("varnel.fill.stopped"));
    QStringList parts;
    const int soFar = fill.refill ? fill.filled : fill.found;
    if (soFar > 0)
        parts << counted(texts, fill.refill ? "varnel.fill.filled_so_far" : "varnel.fill.found_so_far", soFar);
    if (!fill.timeLeft.isEmpty())
        parts << fill.timeLeft;
    // Added unconditionally, so a fill that has found nothing and has no time estimate yet still
    // gets a status.
    parts << texts.t(QStringLiteral("varnel.fill.keep_open"));
    return parts.join(QStringLiteral(" · "));
}

QString varnelFillWaitingLine(const std::vector<extraction::ExtractionFillWaiting>& waiting, const QString& conversationId,
                              const AssistantTexts& texts)
{
    const QString separator = texts.t(QStringLiteral("varnel.collection.plan.list_separator"));
    QStringList items;
    for (const extraction::ExtractionFillWaiting& request : waiting) {
        if (request.conversationId != conversationId)
            continue;
        QStringList names;
        for (const collection::Collection& c : request.collections)
            names << c.name();
        // A refill joins its names inside one item, while other requests add each name as an item
        // of its own. A refill of A queued before a request for B and C gives three items: the
        // refill text of A, then B, then C.
        if (request.kind == extraction::ExtractionFillKind::refill)
            items << texts.t(QStringLiteral("varnel.fill.waiting_refill"), {names.join(separator)});
        else
            items << names;
    }
    return items.isEmpty() ? QString() : texts.t(QStringLiteral("varnel.fill.waiting"), {items.join(separator)});
}

} // namespace pellum::assistant
