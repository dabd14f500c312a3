#pragma once

#include "core/utils/ScreenSize.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief `ScreenSize` in QML: the width classes and the helpers on them. The current class
//! of an item's window is the attached `Responsive.screenSize`.
class ScreenSizeQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ScreenSize)
    QML_SINGLETON

public:
    enum Size { Xs = utils::ScreenSize::Xs, Sm, Md, Lg, Xl };
    Q_ENUM(Size)

    using QObject::QObject;

    Q_INVOKABLE int fromWidth(qreal width) const { return utils::ScreenSize::fromWidth(width); }
    Q_INVOKABLE qreal minWidth(int size) const;
    Q_INVOKABLE QString name(int size) const;
    Q_INVOKABLE bool isAtLeast(int size) const { return size >= Lg; }
    //! The value in \a values ("xs", "sm", "md", "lg", "xl"; xs required) for \a size, else
    //! that of the nearest smaller class given.
    Q_INVOKABLE QVariant responsiveValue(int size, const QVariantMap& values) const;
};

} // namespace pellum::ui
