#pragma once

#include "features/assistant/state/AssistantTexts.h"
#include "services/extraction/models/ExtractionRunEnums.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::extraction {
class ExtractionFill;
class ExtractionRun;
struct ExtractionFillWaiting;
} // namespace pellum::extraction

namespace pellum::assistant {

//! \brief What the fill card says of one fill, read once per rebuild.
struct VarnelFillFacts
{
    //! The fill's collections, in order.
    QStringList names;
    bool refill = false;
    bool ended = false;
    //! Its run's status; none without a run.
    std::optional<extraction::ExtractionRunStatus> runStatus;
    //! The messages the run planned and has read so far; none when its progress does not say.
    std::optional<std::pair<std::int64_t, std::int64_t>> messages;
    int roomsPlanned = 0;
    //! Records found so far, over every collection.
    int found = 0;
    //! Existing records the fill filled values on.
    int filled = 0;
    //! How long is left, in words; empty while unknown.
    QString timeLeft;
};

//! The planned and read messages of \a run: its progress holds a planned message count above
//! 0 and a remaining one. The read count stays within 0 and the planned one, also when a
//! re-planned run has more remaining than it planned.
std::optional<std::pair<std::int64_t, std::int64_t>> varnelMessagesOf(const extraction::ExtractionRun& run);

//! The facts of \a fill, with \a timeLeft as its time-left words.
VarnelFillFacts varnelFillFactsOf(const extraction::ExtractionFill& fill, const QString& timeLeft);

//! "Organising into A, B", its refill and finished forms.
QString varnelFillTitle(const VarnelFillFacts& fill, const AssistantTexts& texts);
//! The whole percent of \a progress (0..1): "37%".
QString varnelFillPercent(double progress);
//! The chats and messages line: the chats planned, then the messages read of those planned
//! (all read once ended); empty when the run says neither.
QString varnelFillMeta(const VarnelFillFacts& fill, const AssistantTexts& texts);
//! What a finished fill came to: records filled for a refill, else records found.
QString varnelFillDoneStatus(const VarnelFillFacts& fill, const AssistantTexts& texts);
//! The status line: once ended, what it came to when its run is done, else that it
//! stopped; while it runs, what it found so far, the time left and to keep the app open.
QString varnelFillCardStatus(const VarnelFillFacts& fill, const AssistantTexts& texts);
//! The line of the requests of conversation \a conversationId waiting in the queue, in queue
//! order: a refill as its own item, any other request by its collections' names; empty
//! when none waits.
QString varnelFillWaitingLine(const std::vector<extraction::ExtractionFillWaiting>& waiting, const QString& conversationId,
                              const AssistantTexts& texts);

} // namespace pellum::assistant
