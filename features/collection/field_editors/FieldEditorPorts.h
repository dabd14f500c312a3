#pragma once

#include "features/collection/field_editors/FileWidgetPorts.h"
#include "features/collection/field_editors/LocationPickerState.h"

namespace pellum::collection {

//! \brief The ports of the inline field editors, one member per editor that needs the
//! rest of the program.
struct FieldEditorPorts
{
    FileWidgetPorts file;
    LocationPickerPorts location;
};

} // namespace pellum::collection
