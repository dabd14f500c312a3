/*
 * Converts optional files, texts and times to database values and back, with NULL standing for
 * "none" in both directions. The table classes use these helpers so that columns agree on how an
 * absent value is stored.
 */
#include "services/user/data/tables/RemoteFileColumn.h"

#include "core/errors/Errors.h"
#include "services/user/models/RecordJson.h"

#include <QtCore/QJsonDocument>

namespace pellum::user {

namespace remotefilecolumn {

database::Value encode(const std::optional<files::RemoteFile>& file)
{
    if (!file)
        return {};
    return QString::fromUtf8(QJsonDocument(file->toLocalJson()).toJson(QJsonDocument::Compact));
}

std::optional<files::RemoteFile> decode(const database::Value& stored)
{
    if (stored.isNull())
        return std::nullopt;
    const QString text = stored.toQString();
    // Empty text is treated like NULL here, before the parser would reject it.
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON is not enough: "[1]" parses but is an array and throws, while "{}" goes on to
    // RemoteFile::fromJson.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw FormatError("stored file column is not a JSON object");
    return files::RemoteFile::fromJson(doc.object());
}

} // namespace remotefilecolumn

namespace column {

database::Value text(const std::optional<QString>& value)
{
    return value ? database::Value(*value) : database::Value();
}

// Unlike the file column, an empty text stays an empty text and does not become none.
std::optional<QString> optionalText(const database::Value& stored)
{
    if (stored.isNull())
        return std::nullopt;
    return stored.toQString();
}

database::Value time(const std::optional<QDateTime>& value)
{
    return value ? database::Value(timecolumn::toSql(*value)) : database::Value();
}

std::optional<QDateTime> optionalTime(const database::Value& stored)
{
    if (stored.isNull())
        return std::nullopt;
    return timecolumn::fromSql(stored.toInt());
}

} // namespace column

} // namespace pellum::user
