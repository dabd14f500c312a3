#pragma once

#include "bridge/notify/PushRecords.h"

namespace pellum::notifications {

//! \brief The words the native core may use in a notification text, in the user's language.
class PushSharedStore
{
public:
    PushSharedStore() = delete;
    //! The labels of the current text table ("chat.preview.*").
    static bridge::notify::PushLabels currentLabels();
};

} // namespace pellum::notifications
