#pragma once

#include "testing/model/Script.h"

namespace pellum::model {

struct CapturedRequest;

//! The demo model's answer to \a request in its wire format: the same request gives the
//! same bytes. Its rules are written in testing/model/README.md. \a paceMs pauses
//! between the pieces.
Script demoAnswer(const CapturedRequest& request, int paceMs);

} // namespace pellum::model
