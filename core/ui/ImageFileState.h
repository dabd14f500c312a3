#pragma once

#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::ui {

//! \brief The backend file store as the image file view sees it.
//!
//! The program builds its store and gives it to the QML engine of its window
//! (`QmlProgramObjects::provide<RemoteFiles>`); the image file views that QML makes take it
//! from their engine when they start.
class RemoteFiles : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~RemoteFiles() override = default;
    //! The local file of \a fileId when one is attached or on disk; found without waiting.
    virtual std::optional<QString> existingPath(const QString& fileId) const = 0;
    //! Downloads \a fileId into local storage; errors are the file layer's to log.
    virtual async::Future<void> download(const QString& fileId) = 0;
};

//! \brief State of `ImageFileView`: the local file of a stored picture, downloading it when
//! it is not there yet.
class ImageFileState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString fileId READ fileId WRITE setFileId NOTIFY fileIdChanged)
    Q_PROPERTY(QString fileType READ fileType WRITE setFileType NOTIFY fileTypeChanged)
    Q_PROPERTY(QString path READ path NOTIFY stateChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
    Q_PROPERTY(bool invalid READ invalid NOTIFY stateChanged)

public:
    //! For QML: takes the file store its engine was given when it starts.
    explicit ImageFileState(QObject* parent = nullptr);
    //! Over \a files; without one no picture is found or downloaded.
    explicit ImageFileState(RemoteFiles* files, QObject* parent = nullptr);
    ~ImageFileState() override;

    //! Throws ArgumentError unless \a fileType is "image".
    static void checkFileType(const QString& fileType);

    QString fileId() const { return m_fileId; }
    void setFileId(const QString& id);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type);
    QString path() const { return m_path; }
    bool downloading() const { return m_downloading; }
    bool invalid() const { return m_invalid; }

    Q_INVOKABLE void download();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void fileIdChanged();
    void fileTypeChanged();
    void stateChanged();

private:
    void show();
    std::optional<QString> existingPath() const;

    QPointer<RemoteFiles> m_files;
    //! Made by QML: the store comes from its engine at the start.
    bool m_filesFromEngine = false;
    QString m_fileId;
    QString m_fileType = QStringLiteral("image");
    QString m_path;
    bool m_downloading = false;
    bool m_invalid = false;
    bool m_complete = false;
    unsigned m_generation = 0;
};

} // namespace pellum::ui
