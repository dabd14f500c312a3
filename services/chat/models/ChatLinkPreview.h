#pragma once

#include "services/chat/models/ChatModelContext.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::chat {

//! \brief One preview of a link in a message. Immutable, shared; compares as the same
//! object only.
class ChatLinkPreview
{
public:
    struct Fields
    {
        QString url;
        std::optional<QString> title;
        std::optional<QString> description;
        std::optional<QString> imageUrl; //!< mxc URI
        std::optional<std::int64_t> imageWidth;
        std::optional<std::int64_t> imageHeight;
    };

    explicit ChatLinkPreview(Fields fields) : m(std::move(fields)) {}
    ChatLinkPreview(const ChatLinkPreview&) = delete;
    ChatLinkPreview& operator=(const ChatLinkPreview&) = delete;

    //! `url` from "matched_url", else "url", else the empty text. Fields of the wrong type
    //! are dropped with a warning line.
    static std::shared_ptr<const ChatLinkPreview> fromJson(const QJsonObject& json, const QString& what = {});
    //! Always "matched_url"; the image size only together with the image.
    QJsonObject toJson() const;
    QString toString() const;

    //! The download of the preview image; none without one or for a malformed URI.
    std::optional<MediaDownload> imageUri(const ChatModelContext& context) const;

    const QString& url() const { return m.url; }
    const std::optional<QString>& title() const { return m.title; }
    const std::optional<QString>& description() const { return m.description; }
    const std::optional<QString>& imageUrl() const { return m.imageUrl; }
    const std::optional<std::int64_t>& imageWidth() const { return m.imageWidth; }
    const std::optional<std::int64_t>& imageHeight() const { return m.imageHeight; }

private:
    Fields m;
};

using ChatLinkPreviewPtr = std::shared_ptr<const ChatLinkPreview>;

} // namespace pellum::chat
