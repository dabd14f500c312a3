#pragma once

#include "services/collection/models/Record.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::collection {

//! The stored text of a decision: "accept" or "reject".
QString pendingReviewName(PendingReview review);
//! The decision stored as \a name; FormatError for any other text.
PendingReview pendingReviewFromName(const QString& name);
//! "PendingReview.accept" or "PendingReview.reject".
QString toString(PendingReview review);

} // namespace pellum::collection
