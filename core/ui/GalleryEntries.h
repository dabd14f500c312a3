#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Development entries of the gallery that live outside the shared controls: a
//! feature registers a title and a QML component with an `open(anchor)` function, and
//! the gallery offers a button that makes the component and opens it at the button.
class GalleryEntries : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    using QObject::QObject;

    //! Adds (or replaces) the entry \a title.
    static void add(const QString& title, const QUrl& component);
    //! {title, component} per entry, in the order they were added.
    QVariantList entries() const;
};

} // namespace pellum::ui
