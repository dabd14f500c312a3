#pragma once

#include "features/collection/views/RecordViewPorts.h"

#include <functional>

namespace pellum::review {
class ReviewService;
}

namespace pellum::collection {

//! \brief The review controls' actions over the review service, until the review
//! screens bring their own: an accept or decline straight through the service, without
//! a reason picker, with its outcome in a message bar. Editing a proposed change is not
//! offered here, so saving edits answers no.
struct ReviewServiceActions
{
    struct Deps
    {
        std::function<review::ReviewService&()> service;
        std::function<void(QString text)> showInfo;
        std::function<void(QString text)> showError;
        //! A text of the table with its "{}" filled by the arguments.
        std::function<QString(QString key, QStringList args)> text;
    };

    static ReviewActions make(Deps deps);
};

} // namespace pellum::collection
