#include "services/files/models/RemoteFile.h"

#include "core/errors/Errors.h"

#include <QtCore/QFile>
#include <QtCore/QJsonValue>

namespace pellum::files {

namespace {

[[noreturn]] void wrongType(const char* key)
{
    throw FormatError(std::string("RemoteFile: \"") + key + "\" has the wrong type");
}

QString requiredText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        wrongType(key);
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        wrongType(key);
    return v.toString();
}

std::optional<std::int64_t> optionalInteger(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        wrongType(key);
    return static_cast<std::int64_t>(v.toDouble());
}

bool flag(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return false;
    if (!v.isBool())
        wrongType(key);
    return v.toBool();
}

} // namespace

RemoteFile RemoteFile::fromJson(const QJsonObject& json)
{
    RemoteFile f;
    f.name = requiredText(json, "name");
    f.path = requiredText(json, "path");
    f.bucket = optionalText(json, "bucket").value_or(QStringLiteral("organisations"));
    f.fileType = optionalText(json, "fileType").value_or(QStringLiteral("image"));
    f.mimeType = optionalText(json, "mimeType");
    f.size = optionalInteger(json, "size");
    if (auto w = optionalInteger(json, "width"))
        f.width = static_cast<int>(*w);
    if (auto h = optionalInteger(json, "height"))
        f.height = static_cast<int>(*h);
    f.duration = optionalInteger(json, "duration");
    f.hasThumbnail = flag(json, "hasThumbnail");
    f.downloaded = flag(json, "downloaded");
    f.uploaded = flag(json, "uploaded");
    return f;
}

RemoteFile RemoteFile::fromRemoteJson(const QJsonObject& json)
{
    RemoteFile f = fromJson(json);
    f.uploaded = true;
    return f;
}

QJsonObject RemoteFile::toJson() const
{
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("path"), path},
                  {QStringLiteral("bucket"), bucket},
                  {QStringLiteral("fileType"), fileType}};
    if (mimeType)
        o.insert(QStringLiteral("mimeType"), *mimeType);
    if (size)
        o.insert(QStringLiteral("size"), static_cast<qint64>(*size));
    if (width)
        o.insert(QStringLiteral("width"), *width);
    if (height)
        o.insert(QStringLiteral("height"), *height);
    if (duration)
        o.insert(QStringLiteral("duration"), static_cast<qint64>(*duration));
    if (hasThumbnail)
        o.insert(QStringLiteral("hasThumbnail"), true);
    return o;
}

QJsonObject RemoteFile::toLocalJson() const
{
    QJsonObject o = toJson();
    if (downloaded)
        o.insert(QStringLiteral("downloaded"), true);
    if (uploaded)
        o.insert(QStringLiteral("uploaded"), true);
    return o;
}

void RemoteFile::deleteLocal()
{
    if (localFile && QFile::exists(*localFile))
        QFile::remove(*localFile);
    localFile.reset();
    downloaded = false;
}

} // namespace pellum::files
