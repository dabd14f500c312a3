#pragma once

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace pellum::chatui {

//! \brief The media bubbles' sizes, texts and the map launcher, for QML.
class MediaBubbles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    //! Width and height of 0 or below count as unknown.
    Q_INVOKABLE QSizeF displaySize(double width, double height, double windowHeight) const;
    Q_INVOKABLE QSizeF pictureSize(QSizeF display) const;
    Q_INVOKABLE double videoHeight(QSizeF display) const;
    Q_INVOKABLE QSizeF stickerSize(double width, double height) const;
    //! { cells, extra, plusCell, dimmed, showsCount, countText }.
    Q_INVOKABLE QVariantMap albumFace(int eventCount, bool selectionMode, int selectedCount) const;
    Q_INVOKABLE bool audioCaptionShown(bool hasCaption, const QString& caption, const QString& fileName) const;
    Q_INVOKABLE bool locationCaptionShown(bool hasCaption, const QString& plainText) const;
    Q_INVOKABLE QString fileSize(double bytes) const;
    //! "01:05"; "00:00" for a negative (unknown) duration.
    Q_INVOKABLE QString duration(double milliseconds) const;
    //! The icon of a file of \a mimeType (the MIME icon rule).
    Q_INVOKABLE QString fileIcon(const QString& mimeType) const;
    //! \a localPath of a message this program is sending (its copy in the program's sending
    //! folder), marked as the program's own so the media views may show it; empty stays empty.
    Q_INVOKABLE QString sendingFile(const QString& localPath) const;
    //! Opens a web map search for the coordinate through the opener of its engine.
    Q_INVOKABLE void openInMaps(double latitude, double longitude) const;
};

} // namespace pellum::chatui
