/*
 * Builds the notification that tells what a background cycle made and where a tap leads. noticeFor
 * reads the run's unreviewed records and its output from the review, counts what waits and the
 * distinct chats, and passes both to forRun, which decides whether there is a notice at all.
 * title, body and route then render the stored counts through the caller's words.
 */
#include "services/extraction/scheduler/ExtractionCycleNotice.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace pellum::extraction {

std::optional<ExtractionCycleNotice> ExtractionCycleNotice::forRun(const ExtractionRun& run, int chats, int waiting)
{
    ExtractionCycleNotice notice{run.draftsCreated(), run.draftsUpdated(), waiting, chats};
    // Waiting items alone give no notice: 0 created, 0 updated and 3 waiting returns nullopt.
    if (notice.created + notice.updated <= 0)
        return std::nullopt;
    return notice;
}

int ExtractionCycleNotice::chatsOf(const std::vector<AiRecordChange>& changes,
                                   const std::vector<collection::Record>& records)
{
    // One set for both sources, so a room found in a record and in a change counts once: records
    // from rooms A and B and a change from B give 2.
    QSet<QString> rooms;
    for (const auto& record : records) {
        for (const auto& chat : record.chats())
            rooms.insert(chat.roomId);
    }
    for (const auto& change : changes)
        rooms.unite(change.roomIds());
    return static_cast<int>(rooms.size());
}

Future<std::optional<ExtractionCycleNotice>> ExtractionCycleNotice::noticeFor(ExtractionRunPtr run, Review review)
{
    Future<std::vector<collection::Record>> unreviewedRead = review.unreviewedForRun(run->uid());
    const std::vector<collection::Record> unreviewed = co_await unreviewedRead;
    auto outputRead = review.recordsForRun(run->uid());
    const auto [changes, records] = co_await outputRead;
    int waiting = static_cast<int>(unreviewed.size());
    for (const auto& change : changes) {
        if (change.status() == AiRecordChangeStatus::pending || change.status() == AiRecordChangeStatus::failed)
            ++waiting;
    }
    co_return forRun(*run, chatsOf(changes, records), waiting);
}

QString ExtractionCycleNotice::title(const Words& words) const
{
    return words.text(kTitleKey, std::nullopt);
}

QString ExtractionCycleNotice::body(const Words& words) const
{
    // Zero counts add no text, so no separator is left dangling. With 2 created, 0 updated, 3
    // chats and 1 waiting, the first line holds the created and chats texts and the second the
    // waiting text.
    QStringList lines;
    if (created + updated > 0) {
        QStringList parts;
        if (created > 0)
            parts << words.text(kCreatedKey, created);
        if (updated > 0)
            parts << words.text(kUpdatedKey, updated);
        QString line = parts.join(QStringLiteral(", "));
        if (chats > 0)
            line += QStringLiteral(" ") + words.text(kFromChatsKey, chats);
        lines << line;
    }
    if (waiting > 0)
        lines << words.text(kWaitingKey, waiting);
    return lines.join(QStringLiteral(" \u00B7 "));
}

QString ExtractionCycleNotice::route(const Words& words) const
{
    return words.autopilotRoute({{QStringLiteral("tab"), waiting > 0 ? QStringLiteral("drafts") : QStringLiteral("history")},
                                 {QStringLiteral("entry"), QStringLiteral("notification")}});
}

} // namespace pellum::extraction
