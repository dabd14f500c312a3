#pragma once

#include "features/collection/field_editors/FieldWidgets.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace pellum::collection {

class Collection;
struct CollectionEnvironment;
class CollectionFieldItem;
class Record;

//! \brief One field row of the record view: the item's icon and label beside (or above)
//! its value, which is the field's editor, the chats pills or a read-only built-in field.
struct RecordFieldRow
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    //! "schema", "chats" (the pills) or "system".
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(pellum::collection::FieldCell cell MEMBER cell CONSTANT)
    Q_PROPERTY(QString systemText MEMBER systemText CONSTANT)
    Q_PROPERTY(bool muted MEMBER muted CONSTANT)
    Q_PROPERTY(QString roomsText MEMBER roomsText CONSTANT)
    Q_PROPERTY(QString messagesText MEMBER messagesText CONSTANT)

public:
    QString key;
    QString icon;
    QString label;
    QString kind;
    FieldCell cell;
    QString systemText;
    bool muted = false;
    QString roomsText;
    QString messagesText;

    using Text = std::function<QString(const QString& key, const QStringList& args)>;

    //! The collection's field list with the chats item moved right after the record id;
    //! every item, none hidden.
    static std::vector<CollectionFieldItem> fieldOrder(const Collection& collection);
    //! The rows of \a record in fieldOrder(), its names and units read from \a environment.
    static QList<RecordFieldRow> build(const Collection& collection, const Record& record, const Text& text,
                                       const CollectionEnvironment& environment);
    //! "1 room" or "N rooms" for the distinct rooms of the record's chats.
    static QString roomsCount(const Record& record, const Text& text);
    //! "1 message" or "N messages" for the record's chats.
    static QString messagesCount(const Record& record, const Text& text);
};

} // namespace pellum::collection
