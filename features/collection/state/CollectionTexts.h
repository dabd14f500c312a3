#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pellum::collection {

//! \brief The texts of the collection screens under their dotted keys, from the text
//! table the program installs; until then a key reads as itself so a gap shows.
class CollectionTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    using Lookup = std::function<QString(const QString& key)>;

    Q_INVOKABLE static QString t(const QString& key);
    //! t(key) with each "{}" replaced by \a argument in turn.
    Q_INVOKABLE static QString tArg(const QString& key, const QString& argument);
    static void install(Lookup lookup);
};

} // namespace pellum::collection
