#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::collection {

//! \brief The keys already handed out while one collection (or one collection plan) is
//! read. Keys are never stored: reading a schema in the same order gives the same keys.
class FieldKeyCache
{
public:
    //! Marks \a keys as taken, so fields added beside existing ones do not get them.
    void reserve(const QStringList& keys);

    //! The key of a field called \a name at \a index: the name lower-cased, every run of
    //! characters outside a-z and 0-9 made one "_", outer underscores removed, and
    //! "field_<index>" when nothing is left. A key already handed out gets "_<index>";
    //! when that is taken too (an earlier field's own name can produce it), "_2", "_3"
    //! and so on are added to it until the result is free.
    QString generateKey(const QString& name, int index);

    const QSet<QString>& usedKeys() const { return m_used; }

private:
    QSet<QString> m_used;
};

} // namespace pellum::collection
