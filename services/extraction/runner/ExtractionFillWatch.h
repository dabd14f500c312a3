#pragma once

#include "services/extraction/runner/ExtractionFill.h"

#include <functional>

namespace pellum::extraction {

//! Calls \a onFinished once with each fill that \a queue starts from now on, when it has
//! ended (a fill already finished when the watch begins is not told). Answers how to stop
//! watching; the queue must outlive the watch or the stop. UI thread only.
std::function<void()> watchFinishedFills(ExtractionFillQueue& queue, std::function<void(const ExtractionFillPtr&)> onFinished);

} // namespace pellum::extraction
