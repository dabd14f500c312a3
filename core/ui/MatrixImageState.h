#pragma once

#include "core/ui/ChatMediaFiles.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Finds the local file of one chat picture: a file being sent, the store's copy, the
//! shared resolution cache, or a download (asked for first above `kTapToLoadBytes`).
//!
//! Each resolution carries a generation; an answer whose generation is no longer current
//! (another picture, or the view is gone) is dropped.
class MatrixImageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString contentUri READ contentUri WRITE setContentUri NOTIFY inputsChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY inputsChanged)
    //! Bytes; negative when unknown.
    Q_PROPERTY(double fileSize READ fileSize WRITE setFileSize NOTIFY inputsChanged)
    Q_PROPERTY(bool hasFile READ hasFile WRITE setHasFile NOTIFY inputsChanged)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY inputsChanged)
    Q_PROPERTY(bool pending READ pending WRITE setPending NOTIFY inputsChanged)
    Q_PROPERTY(QString path READ path NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool needsTap READ needsTap NOTIFY stateChanged)

public:
    static constexpr qint64 kTapToLoadBytes = 26'214'400;

    //! For QML: takes the file store its engine was given when it starts.
    explicit MatrixImageState(QObject* parent = nullptr);
    //! Over \a files; none answers "no copy" to every lookup.
    explicit MatrixImageState(ChatMediaFiles* files, QObject* parent = nullptr);
    ~MatrixImageState() override;

    QString contentUri() const { return m_file.contentUri; }
    void setContentUri(const QString& uri);
    QString fileName() const { return m_file.name; }
    void setFileName(const QString& name);
    double fileSize() const { return m_file.size ? double(*m_file.size) : -1.0; }
    void setFileSize(double size);
    bool hasFile() const { return m_hasFile; }
    void setHasFile(bool hasFile);
    QString localPath() const { return m_localPath; }
    void setLocalPath(const QString& path);
    bool pending() const { return m_pending; }
    void setPending(bool pending);

    QString path() const { return m_path; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool needsTap() const { return m_needsTap; }

    //! The tap on the tap-to-load or retry box.
    Q_INVOKABLE void requestDownload();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void inputsChanged();
    void stateChanged();

private:
    std::optional<QString> directSource() const;
    bool showImmediate();
    void resolve();
    void onAnswer(unsigned generation, const ChatMediaFiles::PathFuture& answer, bool storeFailure);
    void inputChanged();
    void apply(const std::optional<QString>& path, bool loading, bool failed, bool needsTap = false);
    QString identity() const;

    QPointer<ChatMediaFiles> m_files;
    //! Made by QML: the store comes from its engine at the start.
    bool m_filesFromEngine = false;
    ChatMediaFile m_file;
    bool m_hasFile = false;
    QString m_localPath;
    bool m_pending = false;

    QString m_path;
    bool m_loading = true;
    bool m_failed = false;
    bool m_needsTap = false;
    bool m_downloadRequested = false;
    unsigned m_generation = 0;

    bool m_complete = false;
    bool m_reloadQueued = false;
    QString m_shownIdentity;
    QString m_shownLocalPath;
    bool m_shownPending = false;
};

} // namespace pellum::ui
