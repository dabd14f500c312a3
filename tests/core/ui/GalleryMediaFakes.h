#pragma once

#include "core/ui/ChatMediaFiles.h"
#include "core/ui/ImageFileState.h"
#include "core/ui/VoiceNotePlayer.h"

#include <QtCore/QTemporaryDir>

#include <memory>
#include <utility>

class QJSEngine;

namespace pellum::ui {
class MapTileStore;
}

namespace pellum::test {

//! The gallery's chat files: a picture to download and a video's thumbnail on disk.
class GalleryChatMedia : public ui::ChatMediaFiles
{
public:
    GalleryChatMedia(QString picture, QString videoStill) : m_picture(std::move(picture)), m_videoStill(std::move(videoStill)) {}

    std::optional<QString> locallyCached(const ui::ChatMediaFile& file) const override;
    PathFuture cachedChatMedia(const ui::ChatMediaFile& file) override;
    PathFuture resolveChatMedia(const ui::ChatMediaFile& file) override;

private:
    QString m_picture;
    QString m_videoStill;
};

//! The gallery's stored files: one picture, on disk already.
class GalleryRemoteFiles : public ui::RemoteFiles
{
public:
    explicit GalleryRemoteFiles(QString picture) : m_picture(std::move(picture)) {}

    std::optional<QString> existingPath(const QString& fileId) const override;
    async::Future<void> download(const QString& fileId) override;

private:
    QString m_picture;
};

//! Example files behind the gallery's media views, so a screenshot shows each state.
class GalleryMediaFakes : public ui::VoiceNotePlayer
{
public:
    //! Gives \a engine the chat and stored files, the map tiles and itself as the voice-note
    //! player, for the media views and maps it makes.
    explicit GalleryMediaFakes(QJSEngine& engine);
    ~GalleryMediaFakes() override;

    QString currentId() const override { return QStringLiteral("gallery-voice"); }
    State state() const override { return State::Playing; }
    double position() const override { return 17; }
    double duration() const override { return 42; }
    void play(const QString&, const QString&, bool) override {}
    void seek(double) override {}

private:
    void makeVideoStill();
    void makeTiles();

    QTemporaryDir m_dir;
    QString m_picture;
    QString m_videoStill;
    std::unique_ptr<ui::MapTileStore> m_tiles;
    std::unique_ptr<GalleryChatMedia> m_chatMedia;
    std::unique_ptr<GalleryRemoteFiles> m_remoteFiles;
};

} // namespace pellum::test
