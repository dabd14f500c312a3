#pragma once

#include "services/chat/models/ChatEvent.h"

#include <vector>

namespace pellum::chatui {

//! \brief The chat window around a composer, as far as the rewrite row asks it: the
//! messages a drafted text should follow.
class ComposerContextSource
{
public:
    virtual ~ComposerContextSource() = default;
    //! The newest text messages of the loaded timeline (at most ten), newest first.
    virtual std::vector<chat::ChatEvent> lastTextMessages() const = 0;
};

} // namespace pellum::chatui
