#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::ui {

//! \brief Where chat media and thumbnails live under the storage root.
//!
//! Every component that comes from a homeserver (server name, media id, room id, event id,
//! a file name's extension) is checked against its grammar or replaced by a hash, so no
//! value a peer chooses can name a path outside the storage root.
class ChatMediaPaths
{
public:
    struct ContentAddress
    {
        QString server;
        QString mediaId;
    };

    //! "mxc://<server>/<media id>" split into its parts; none unless both parts are valid.
    static std::optional<ContentAddress> parseContentUri(const QString& uri);

    //! <root>/chat/thumbnails: thumbnails of videos that belong to no room.
    static QString thumbnails(const QString& storageRoot);
    //! <root>/chat/<room local part>, or a digest of the room id when the local part is
    //! not a plain name.
    static QString room(const QString& storageRoot, const QString& roomId);
    //! <room folder>/<event id with each character outside [A-Za-z0-9] as "_">_thumb.jpg.
    static QString videoThumbnail(const QString& storageRoot, const QString& roomId, const QString& eventId);
    //! <root>/chat/<server>/<media id>[.<extension of fileName>]; none for an address that
    //! is not a valid content URI.
    static std::optional<QString> mediaFile(const QString& storageRoot, const QString& contentUri, const QString& fileName);

    //! True when \a path, made canonical, lies strictly inside \a root.
    static bool isInside(const QString& root, const QString& path);
    //! Lower-case hexadecimal SHA-256 of the UTF-8 text.
    static QString digest(const QString& text);
};

} // namespace pellum::ui
