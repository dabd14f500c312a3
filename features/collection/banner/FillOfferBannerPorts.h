#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::extraction {
class ExtractionFillOffer;
}

namespace pellum::collection {

//! \brief What the fill offer banner needs: the shared offer, the cached collections (in
//! the service's order), the assistant's acceptance and the message bars.
//!
//! Required: offer and collections. Without acceptFillOffer an accept fails as a start
//! that could not be made.
struct FillOfferBannerPorts
{
    std::shared_ptr<extraction::ExtractionFillOffer> offer;
    std::function<std::vector<collection::Collection>()> collections;
    //! Starts the reads and refills of the offer and clears it; fails with
    //! ExtractionStartException when a start cannot be made.
    std::function<Future<void>()> acceptFillOffer;
    std::function<void(QString text)> showInfo;
    std::function<void(QString text)> showError;
    //! A text of the table with its "{}" filled by \a arg.
    std::function<QString(QString key, QString arg)> text;
};

} // namespace pellum::collection
