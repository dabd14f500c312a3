#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace pellum::files {

//! \brief A folder below one of the file roots. The root is asked again at every use, so a
//! location made before start-up resolves against the roots once they are known.
class PathLocation
{
public:
    using Root = std::function<QString()>;

    PathLocation(Root root, QStringList segments) : m_root(std::move(root)), m_segments(std::move(segments)) {}
    virtual ~PathLocation() = default;

    //! The root joined with every segment.
    QString directory() const;
    //! directory() joined with \a components; empty components are skipped.
    QString filePath(const QStringList& components) const;
    QString file(const QString& name) const { return filePath({name}); }

protected:
    const Root& root() const { return m_root; }
    const QStringList& segments() const { return m_segments; }

private:
    Root m_root;
    QStringList m_segments;
};

//! The temporary root: private working copies (picked files, conversions, exports).
class TempPaths : public PathLocation
{
public:
    explicit TempPaths(Root root) : PathLocation(std::move(root), {}) {}
};

class StorageLocation : public PathLocation
{
public:
    using PathLocation::PathLocation;
};

//! \brief The local mirror of one storage bucket: storage/<bucket>.
class StorageBucketPaths : public StorageLocation
{
public:
    StorageBucketPaths(Root root, const QString& bucket) : StorageLocation(std::move(root), {QStringLiteral("storage"), bucket}) {}
    //! Where the object at \a storagePath ("a/b/c.png") is kept.
    QString file(const QString& storagePath) const;
};

class ChatRoomPaths : public StorageLocation
{
public:
    ChatRoomPaths(Root root, const QString& localPart) : StorageLocation(std::move(root), {QStringLiteral("chat"), localPart}) {}
};

//! \brief chat/: cached chat media, thumbnails and per-room files.
class ChatPaths : public StorageLocation
{
public:
    explicit ChatPaths(Root root) : StorageLocation(std::move(root), {QStringLiteral("chat")}) {}
    //! chat/<name>: the attachments of one media server.
    StorageLocation media(const QString& name) const;
    StorageLocation thumbnails() const;
    //! chat/<local part of \a roomId>. FormatError "Invalid Matrix room ID: <id>" unless the
    //! id is "!" + letters, digits, "_" or "-", optionally followed by ":" and a server.
    ChatRoomPaths room(const QString& roomId) const;
};

//! The permanent root: the application-support directory.
class StoragePaths : public StorageLocation
{
public:
    explicit StoragePaths(Root root) : StorageLocation(std::move(root), {}) {}
    StorageBucketPaths bucket(const QString& name) const { return StorageBucketPaths(root(), name); }
    ChatPaths chat() const { return ChatPaths(root()); }
    //! voice_notes/: recorded voice notes, kept below the program's own root rather than
    //! in the user's documents so that sign-out can remove them.
    StorageLocation voiceNotes() const { return StorageLocation(root(), {QStringLiteral("voice_notes")}); }
};

} // namespace pellum::files
