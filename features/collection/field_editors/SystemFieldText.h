#pragma once

#include "features/collection/enums/SystemField.h"

#include <QtCore/QString>

#include <functional>

namespace pellum::collection {

class Record;
struct CollectionEnvironment;

//! \brief What `SystemFieldWidget` shows of one built-in field of a record.
struct SystemFieldText
{
    QString text;
    //! The muted "common.empty" of an empty chat list.
    bool muted = false;

    bool isEmpty() const { return text.isEmpty(); }

    using Texts = std::function<QString(const QString& key)>;
    //! Record number, chats count, creator or last editor name ("common.unknown_user" for
    //! a uid no member of \a environment has), creation or update time as
    //! "dd/MM/yyyy h:mm a".
    static SystemFieldText of(SystemField field, const Record& record, const Texts& texts,
                              const CollectionEnvironment& environment);
    //! A record time in the pattern the collection screens use, in local time.
    static QString recordTime(std::int64_t microsecondsSinceEpoch);
};

} // namespace pellum::collection
