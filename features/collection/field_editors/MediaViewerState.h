#pragma once

#include "core/async/Future.h"
#include "features/collection/field_editors/FileOpening.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pellum::ui {
class VideoPlayer;
}

namespace pellum::collection {

//! What the media viewer needs to play a video: the chat viewer's player factory and the
//! playback library's once-per-process start.
struct MediaViewerPorts
{
    std::function<std::unique_ptr<ui::VideoPlayer>()> makePlayer;
    std::function<Future<void>()> initializePlayback;
};

//! \brief The full-screen viewer of one image or video of a file field, with an optional
//! delete action.
//!
//! A video is prepared when the viewer opens: the playback library is started, a player
//! made and, when the file has a source it may play (its checked local copy, else an
//! address of the storage origin), that source is opened and played. A viewer closed
//! while preparing releases the player once preparation ends and changes nothing more;
//! any failure leaves no player and the video-off state.
class MediaViewerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the file editor")
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(bool canDelete READ canDelete CONSTANT)
    Q_PROPERTY(QString imageSource READ imageSource CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QObject* player READ playerObject NOTIFY changed)

public:
    //! \a onDelete may be empty: no delete action then.
    MediaViewerState(MediaViewerPorts ports, FileOpening opening, files::RemoteFile file,
                     std::function<void()> onDelete, QObject* parent = nullptr);
    ~MediaViewerState() override;

    bool isVideo() const { return m_file.fileType == files::FileType::video; }
    bool canDelete() const { return bool(m_onDelete); }
    //! A "file:" or storage address for the image, or empty when it has no safe source.
    QString imageSource() const;
    QString name() const { return m_file.name; }
    bool loading() const { return m_loading; }
    //! Not loading and no player: the video-off icon.
    bool failed() const { return isVideo() && !m_loading && !m_player; }
    bool playing() const { return m_playing; }
    bool hasPlayer() const { return m_player != nullptr; }
    QObject* playerObject() const;
    //! What the player was asked to open; empty when nothing was.
    const QString& openedSource() const { return m_openedSource; }

    //! Prepares the video; the viewer's QML calls it once it is shown. Does nothing for
    //! an image or a second time.
    Q_INVOKABLE void start();
    Future<void> prepare();
    Q_INVOKABLE void togglePlayback();
    //! The viewer is gone: its player goes, and nothing that finishes later applies.
    Q_INVOKABLE void close();
    //! Closes the viewer and deletes it once control returns to the event loop.
    Q_INVOKABLE void dispose();
    //! After the user confirmed the deletion: closes the viewer, then runs the callback.
    Q_INVOKABLE void confirmDelete();

signals:
    void changed();
    //! The viewer should go (the deletion was confirmed).
    void closeRequested();

private:
    void release();

    MediaViewerPorts m_ports;
    FileOpening m_opening;
    files::RemoteFile m_file;
    std::function<void()> m_onDelete;
    std::unique_ptr<ui::VideoPlayer> m_player;
    QString m_openedSource;
    bool m_started = false;
    bool m_loading = false;
    bool m_playing = false;
    bool m_closed = false;
};

} // namespace pellum::collection
