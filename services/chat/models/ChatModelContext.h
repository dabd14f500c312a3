#pragma once

#include "services/chat/models/MxcUri.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

namespace pellum::chat {

//! \brief What the chat values need to know of the running chat session: who is signed
//! in, whether end-to-end encryption is ready, where media downloads go, and which folders
//! of the program may hold attachment files.
//!
//! The chat service gives its own to whoever builds chat values; this base class is the
//! empty context, which answers "nobody signed in, encryption not ready, no downloads, no
//! folders". UI thread only.
class ChatModelContext
{
public:
    virtual ~ChatModelContext() = default;

    virtual std::optional<QString> currentUserId() const { return std::nullopt; }
    virtual bool isEncryptionReady() const { return false; }
    //! The homeserver address; none before the chat client is set up.
    virtual std::optional<QUrl> homeserver() const { return std::nullopt; }
    virtual std::optional<QString> accessToken() const { return std::nullopt; }
    //! The program's own download, cache and outbox folders (absolute paths).
    virtual QStringList localFileFolders() const { return {}; }

    //! The download of \a mxcUri, or none when the URI is not a well-formed content URI
    //! or no homeserver is known.
    std::optional<MediaDownload> mediaDownload(const QString& mxcUri) const;
    //! \a path when it is an absolute, canonical path inside one of localFileFolders();
    //! none otherwise.
    std::optional<QString> acceptLocalPath(const QString& path) const;
};

//! \brief A context made of fixed values, for the chat service's set-up and for tests.
class FixedChatModelContext : public ChatModelContext
{
public:
    std::optional<QString> userId;
    bool encryptionReady = false;
    std::optional<QUrl> homeserverUrl;
    std::optional<QString> token;
    QStringList folders;

    std::optional<QString> currentUserId() const override { return userId; }
    bool isEncryptionReady() const override { return encryptionReady; }
    std::optional<QUrl> homeserver() const override { return homeserverUrl; }
    std::optional<QString> accessToken() const override { return token; }
    QStringList localFileFolders() const override { return folders; }
};

//! \a context, or the empty context when there is none (a port that gave nothing).
inline const ChatModelContext& contextOrEmpty(const std::shared_ptr<const ChatModelContext>& context)
{
    static const ChatModelContext empty;
    return context ? *context : empty;
}

//! \a path when it is absolute, free of NUL, ".", ".." and doubled separators, and lies
//! strictly inside one of \a folders, also after symbolic links are resolved; none
//! otherwise.
std::optional<QString> acceptLocalPathIn(const QString& path, const QStringList& folders);

} // namespace pellum::chat
