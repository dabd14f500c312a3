#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

class ChatEvent;

//! \brief Where the local copy of a chat attachment comes from: the file service's chat
//! media cache, which downloads the attachment when it has no copy yet.
//!
//! A download that the homeserver answers with an error status is a failure (an error
//! result), never a file holding the error's text.
class ChatMediaSource
{
public:
    virtual ~ChatMediaSource() = default;
    //! The local path of the attachment of \a event; none when it has none.
    virtual Future<std::optional<QString>> resolveChatMedia(const ChatEvent& event) = 0;
};

} // namespace pellum::chat
