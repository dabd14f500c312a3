#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::collection {

class Collection;
struct CollectionEnvironment;
class Record;

//! \brief The plain text of a record for the clipboard or a chat message.
struct ShareFormatResult
{
    //! May be empty.
    QString text;

    bool operator==(const ShareFormatResult& other) const = default;
};

//! The token of a field in a share format: "{{" + the field uid in lower-case
//! 8-4-4-4-12 hexadecimal form + "}}"; case-sensitive, so anything else stays literal.
extern const char* const shareFormatTokenPattern;

//! The record as text by its collection's share format: every line with tokens gets the
//! fields' texts in their place and is dropped when it names a field the collection no
//! longer has or when all its tokens are empty. Without a format, or when nothing of it
//! is left, one "label: text" line per filled field that is not a file field, in field
//! order. Members and contacts show their name with their phones and e-mails. Reads
//! the record, the collection and \a environment's members and contacts only; never
//! fails.
ShareFormatResult shareContent(const Record& record, const Collection& collection,
                               const CollectionEnvironment& environment);

namespace share_format {

//! The name alone, the extras alone (joined with ", ") when there is no name, else
//! "name (extras)"; extras that are empty or repeat the name are left out. Shares and
//! exports name members and contacts this way.
QString nameWithExtras(const QString& name, const QStringList& candidates);

} // namespace share_format

} // namespace pellum::collection
