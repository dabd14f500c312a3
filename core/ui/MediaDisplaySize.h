#pragma once

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::ui {

//! \brief How large a chat picture or video is drawn in the timeline, known before the media
//! is loaded so the bubble keeps its size.
class MediaDisplaySize : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static QSizeF resolve(std::optional<double> width, std::optional<double> height, double maxHeight);

    //! For QML: a width or height of 0 or below counts as unknown.
    Q_INVOKABLE QSizeF size(double width, double height, double maxHeight) const;
};

} // namespace pellum::ui
