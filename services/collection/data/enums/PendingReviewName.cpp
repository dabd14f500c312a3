/*
 * Converts review decisions to their stored text and back, and refuses text it does not know.
 */
#include "services/collection/data/enums/PendingReviewName.h"

#include "core/errors/Errors.h"

namespace pellum::collection {

QString pendingReviewName(PendingReview review)
{
    return review == PendingReview::accept ? QStringLiteral("accept") : QStringLiteral("reject");
}

PendingReview pendingReviewFromName(const QString& name)
{
    if (name == QLatin1String("accept"))
        return PendingReview::accept;
    if (name == QLatin1String("reject"))
        return PendingReview::reject;
    // The match is exact: "Accept", " reject" and empty text all end here instead of being taken
    // for a decision.
    throw FormatError("Unknown pending review \"" + name.toStdString() + "\"");
}

QString toString(PendingReview review)
{
    return QStringLiteral("PendingReview.") + pendingReviewName(review);
}

} // namespace pellum::collection
