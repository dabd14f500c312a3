#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::extraction {

//! \brief What one background cycle made, as its local notification tells it.
struct ExtractionCycleNotice
{
    //! The run's drafts created and updated.
    int created = 0;
    int updated = 0;
    //! The run's records still waiting for this user's review, plus its changes that are
    //! pending or failed.
    int waiting = 0;
    //! Distinct chats the run's records and changes came from.
    int chats = 0;

    //! The texts and the route a notice needs, from the program's text table and router.
    struct Words
    {
        //! The text of a key; with a count, its plural form for that count.
        std::function<QString(const QString& key, std::optional<qint64> count)> text;
        //! The autopilot page's location with the query entries in order.
        std::function<QString(const std::vector<std::pair<QString, QString>>& query)> autopilotRoute;
    };

    //! What the review holds of one run.
    struct Review
    {
        //! The run's records that still wait for this user's review.
        std::function<Future<std::vector<collection::Record>>(QString run)> unreviewedForRun;
        //! The run's records, and this user's changes of the run.
        std::function<Future<std::pair<std::vector<AiRecordChange>, std::vector<collection::Record>>>(QString run)>
            recordsForRun;
    };

    //! A notice only when the run created or updated anything.
    static std::optional<ExtractionCycleNotice> forRun(const ExtractionRun& run, int chats, int waiting);
    //! Reads what the run left from the review; fails with the review's error.
    static Future<std::optional<ExtractionCycleNotice>> noticeFor(ExtractionRunPtr run, Review review);
    //! The distinct room ids of the records' chat links and the changes' chats.
    static int chatsOf(const std::vector<AiRecordChange>& changes, const std::vector<collection::Record>& records);

    static constexpr const char* kTitleKey = "settings.background_agent.notice.title";
    static constexpr const char* kCreatedKey = "settings.background_agent.notice.created";
    static constexpr const char* kUpdatedKey = "settings.background_agent.notice.updated";
    static constexpr const char* kFromChatsKey = "settings.background_agent.notice.from_chats";
    static constexpr const char* kWaitingKey = "settings.background_agent.notice.waiting";

    QString title(const Words& words) const;
    //! What was made (and from how many chats), then how many wait, joined with " · ".
    QString body(const Words& words) const;
    //! The autopilot page on the drafts tab when anything waits, else on the history tab.
    QString route(const Words& words) const;

    bool operator==(const ExtractionCycleNotice&) const = default;
};

} // namespace pellum::extraction
