#pragma once

#include "core/ui/ChatMediaFiles.h"
#include "core/ui/VideoThumbnailUtils.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Finds the still of one chat video: the sender's thumbnail (on disk, from the shared
//! resolution cache or downloaded), or one made from the video itself.
//!
//! A failure is remembered in the resolution cache so the video is not tried again for a
//! while. Answers for an earlier video, or for a view that is gone, are dropped.
class MatrixVideoState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString eventId MEMBER m_eventId NOTIFY inputsChanged)
    Q_PROPERTY(QString roomId MEMBER m_roomId NOTIFY inputsChanged)
    Q_PROPERTY(QString contentUri READ contentUri WRITE setContentUri NOTIFY inputsChanged)
    Q_PROPERTY(QString fileName MEMBER m_fileName NOTIFY inputsChanged)
    //! Bytes; negative when unknown.
    Q_PROPERTY(double fileSize MEMBER m_fileSize NOTIFY inputsChanged)
    Q_PROPERTY(bool encrypted MEMBER m_encrypted NOTIFY inputsChanged)
    Q_PROPERTY(QString thumbnailUri MEMBER m_thumbnailUri NOTIFY inputsChanged)
    Q_PROPERTY(QString thumbnailName MEMBER m_thumbnailName NOTIFY inputsChanged)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY inputsChanged)
    //! Width of the view; 0 when not given.
    Q_PROPERTY(int maxWidth MEMBER m_maxWidth NOTIFY inputsChanged)
    Q_PROPERTY(double durationMs MEMBER m_durationMs NOTIFY inputsChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY inputsChanged)
    Q_PROPERTY(QString thumbnailPath READ thumbnailPath NOTIFY stateChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY stateChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)

public:
    static constexpr int kDefaultMaxWidth = 512;

    //! For QML: takes the file store, the frame extraction and the stills' folder its engine was
    //! given when it starts.
    explicit MatrixVideoState(QObject* parent = nullptr);
    //! Over \a files; none finds no thumbnail and streams no video for a still. Without
    //! \a extractor an encrypted video gets no still. The stills it makes are kept in the
    //! folder and memory of \a stills (without it, in the default folder and not in memory).
    explicit MatrixVideoState(ChatMediaFiles* files, VideoFrameExtractor* extractor = nullptr,
                              const VideoStillsFolder* stills = nullptr, QObject* parent = nullptr);
    ~MatrixVideoState() override;

    QString contentUri() const { return m_contentUri; }
    void setContentUri(const QString& uri);
    QString localPath() const { return m_localPath; }
    void setLocalPath(const QString& path);
    QString durationLabel() const { return formatDuration(m_durationMs); }
    QString thumbnailPath() const { return m_thumbnailPath; }
    QImage picture() const { return m_picture; }
    bool generating() const { return m_generating; }
    bool failed() const { return m_failed; }

    //! "mm:ss" of the minutes within the hour and the seconds; empty for no duration.
    static QString formatDuration(double ms);
    //! The resolution cache key: the thumbnail's address, else its name, else "event:<id>".
    QString cacheKey() const;

    //! The thumbnail file could not be decoded: make a still from the video instead.
    Q_INVOKABLE void thumbnailUnreadable();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void inputsChanged();
    void stateChanged();

private:
    ChatMediaFile videoFile() const;
    ChatMediaFile thumbnailFile() const;
    bool hasThumbnail() const { return !m_thumbnailUri.isEmpty() || !m_thumbnailName.isEmpty(); }
    bool showImmediate();
    void resolve();
    void makeFallback();
    void onGenerated(const QString& key, const std::optional<QByteArray>& bytes);
    void inputChanged();
    void reset();

    QPointer<ChatMediaFiles> m_files;
    QPointer<VideoFrameExtractor> m_extractor;
    //! Where the stills it makes are kept; the default folder when empty.
    QString m_stillsFolder;
    //! The folder's stills kept in memory; none without a folder.
    std::shared_ptr<ThumbnailMemoryCache> m_stillsMemory;
    //! Made by QML: the store and the extraction come from its engine at the start.
    bool m_filesFromEngine = false;
    QString m_eventId, m_roomId, m_contentUri, m_fileName, m_thumbnailUri, m_thumbnailName, m_localPath;
    double m_fileSize = -1;
    bool m_encrypted = false;
    int m_maxWidth = 0;
    double m_durationMs = 0;

    QString m_thumbnailPath;
    QImage m_picture;
    bool m_hasBytes = false;
    bool m_generating = false;
    bool m_failed = false;
    unsigned m_generation = 0;
    bool m_complete = false;
    bool m_reloadQueued = false;
    QString m_shown;
};

} // namespace pellum::ui
