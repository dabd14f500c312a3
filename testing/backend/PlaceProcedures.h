#pragma once

namespace pellum::backend {

class ProcedureRegistry;

//! google_location_autocomplete, google_location_details and
//! google_location_reverse_geocode over a small built-in set of places (no outside maps
//! service): autocomplete and details answer the newer camel-case shape, reverse
//! geocoding the older snake-case one. Signed-in callers only.
void addPlaceProcedures(ProcedureRegistry& registry);

} // namespace pellum::backend
