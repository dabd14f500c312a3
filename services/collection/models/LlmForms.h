#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldValue.h"

namespace pellum::collection {

//! The value of \a field for record \a entity from what the model wrote: FormatError for
//! a wrong shape, ArgumentError with the kind's text for an unknown option, contact or
//! member (as \a environment knows them). File fields take no model values
//! (UnimplementedError).
FieldValuePtr valueFromLlm(const SchemaFieldPtr& field, const QString& entity, const Json& output,
                           const CollectionEnvironment& environment);

//! The filter on \a field named \a entity from the model's filter object; the same
//! failures, plus the date bounds' and the status rule's own texts.
FieldValuePtr filterFromLlm(const SchemaFieldPtr& field, const QString& entity, const Json& output);

//! The text that stands in for a contact or member without a name.
QString placeholderName(const CollectionEnvironment& environment);

} // namespace pellum::collection
