#pragma once

#include "core/async/Future.h"

#include <functional>
#include <string>

namespace pellum::chat {

//! \brief What the chat service needs of the contact book: a refresh of the bridged
//! contacts, and word when the book changed.
class ChatContacts
{
public:
    virtual ~ChatContacts() = default;
    //! One refresh at a time; a call while one runs joins it.
    virtual Future<void> syncContacts() = 0;
    //! Stores \a callback under \a key, replacing the one there.
    virtual void setContactsUpdatedCallback(const std::string& key, std::function<void()> callback) = 0;
    virtual void disposeContactsUpdatedCallback(const std::string& key) = 0;
};

} // namespace pellum::chat
