#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Record.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::autopilot {
class ReviewActions;
struct ReviewQuestion;
}

namespace pellum::collection {

//! \brief What the collection screen's bars need beyond the open collection's ports: the
//! review controls, the questions of the root view, the reads and deletion of records and the error
//! bar. An unset port does nothing, answers none or, for a question, "not confirmed".
struct CollectionBarsPorts
{
    std::shared_ptr<const autopilot::ReviewActions> review;
    //! Asks a question in the root view; answers whether it was confirmed.
    std::function<Future<bool>(autopilot::ReviewQuestion question)> confirm;
    //! The stored reviewed record with that uid, or none.
    std::function<Future<std::optional<Record>>(QString uid)> reviewedRecord;
    std::function<Future<void>(Record record)> deleteRecord;
    std::function<void(QString text)> showError;
};

} // namespace pellum::collection
