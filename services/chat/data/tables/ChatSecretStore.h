#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

//! \brief Where the chat's secrets live: the operating system's credential store in
//! production, never a table of the database files.
class ChatSecretStore
{
public:
    virtual ~ChatSecretStore() = default;
    virtual Future<std::optional<QString>> read(QString key) = 0;
    virtual Future<void> write(QString key, QString value) = 0;
    //! Removing a key that is not stored is no error.
    virtual Future<void> remove(QString key) = 0;
};

} // namespace pellum::chat
