#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace pellum::supabase {
class HttpClient;
}

namespace pellum::files {

//! \brief What chat media downloads take from the chat client and the native core, wired
//! by the program: the homeserver and its access token, the chat client's HTTP client and
//! the core's attachment decryption. A missing part makes every download answer no.
struct ChatMediaAccess
{
    std::function<QUrl()> homeserver;
    //! The stored access token, none when nobody is signed in to the homeserver.
    std::function<std::optional<QString>()> bearerToken;
    //! The chat client's HTTP client; null while there is none.
    std::function<supabase::HttpClient*()> http;
    //! Decrypts \a encryptedPath into \a outputPath with the event's encrypted-file object
    //! (JSON text); fails with the core's error.
    std::function<Future<void>(QString encryptedPath, QString outputPath, QString fileJson)> decryptFile;
};

} // namespace pellum::files
