#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <functional>

namespace pellum::ui {
class Snackbars;
}

namespace pellum::collection {
struct CollectionSettingsPorts;
}

namespace pellum::app {

class CollectionWiring;
class FillWiring;

//! Starts a refill through the assistant, so that its conversation reports it.
using RefillThroughAssistant =
    std::function<Future<extraction::ExtractionFillStart>(extraction::ExtractionRefillTarget target)>;

//! Binds the field configuration page's ports: the schema-field stores and the file checks
//! of the collection service (misfits within the signed-in user's review scope), the fill
//! offer and refills of \a fills (through \a refill when given, else without a
//! conversation), and the info bar.
void bindFieldSettings(collection::CollectionSettingsPorts& settings, CollectionWiring& wiring, FillWiring& fills,
                       RefillThroughAssistant refill, ui::Snackbars& bars);

} // namespace pellum::app
