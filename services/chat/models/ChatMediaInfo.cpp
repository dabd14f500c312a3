/*
 * Turns the JSON that describes an attachment into one immutable object per media kind, and back.
 * ChatMediaInfo::forContentType() picks the class from the event's content type and falls back to
 * fromJson(), which guesses it from the fields present. Each class then reads itself through
 * LenientJson, with readBase() and readThumbnail() doing the shared parts, and writes itself with
 * writeBase() and the put() helpers. A key read in a fromJson() and written in the matching
 * toJson() must keep the same spelling, or stored data is lost on the next round trip.
 */
#include "services/chat/models/ChatMediaInfo.h"

#include "services/chat/models/LenientJson_p.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <limits>

namespace pellum::chat {

using detail::LenientJson;

namespace {

QString what(const QString& given)
{
    // Gives log lines a subject when the caller named none.
    return given.isEmpty() ? QStringLiteral("media info") : given;
}

QString str(const std::optional<QString>& v)
{
    return v ? *v : QStringLiteral("null");
}

QString str(const std::optional<std::int64_t>& v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}

QString str(const std::optional<double>& v)
{
    // Prints the fewest digits that still read back as the same number, so 48.5 does not become
    // 48.500000.
    return v ? QString::number(*v, 'g', QLocale::FloatingPointShortest) : QStringLiteral("null");
}

QString str(const std::optional<bool>& v)
{
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}

// A none writes no key at all, so an absent field stays absent rather than turning into null.
template<class T>
void put(QJsonObject& json, const char* key, const std::optional<T>& v)
{
    if (v)
        json.insert(QLatin1String(key), QJsonValue(*v));
}

// Overload for integers, preferred to the template. std::int64_t is long on some platforms while
// QJsonValue takes qint64, a long long; without the cast the constructor call would be ambiguous
// there.
void put(QJsonObject& json, const char* key, const std::optional<std::int64_t>& v)
{
    if (v)
        json.insert(QLatin1String(key), QJsonValue(static_cast<qint64>(*v)));
}

ChatMediaInfo::Base readBase(const LenientJson& in)
{
    // The values are placed by position, so their order must match the declaration of Base.
    // Swapping the two texts or the two objects would still compile and mix up the fields.
    return {in.text(QStringLiteral("mimetype")), in.integer(QStringLiteral("size")),
            in.text(QStringLiteral("fileName")), in.object(QStringLiteral("file")),
            in.object(QStringLiteral("thumbnail_file"))};
}

// ChatImageInfo::fromJson() calls this again for its own thumbnail, so nested thumbnails are
// followed as deep as the JSON goes, and each level puts another "thumbnail of" before the name
// used in log lines.
ChatImageInfoPtr readThumbnail(const LenientJson& in)
{
    const auto nested = in.object(QStringLiteral("thumbnail_info"));
    return nested ? ChatImageInfo::fromJson(*nested, QStringLiteral("thumbnail of ") + in.what()) : nullptr;
}

bool isAnimated(const QJsonObject& json)
{
    // Reads the raw value because this only helps to choose a class. Nothing but a JSON true
    // counts: neither 1 nor the text "true" does.
    const auto v = json.value(QStringLiteral("animated"));
    return v.isBool() && v.toBool();
}

// A decimal floating-point literal, or NaN/Infinity with an optional sign.
std::optional<double> parseDecimal(const QString& text)
{
    static const QRegularExpression kNumber(
        QStringLiteral("^[+-]?(([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?|NaN|Infinity)$"));
    if (!kNumber.match(text).hasMatch())
        return std::nullopt;
    QString t = text;
    if (t.endsWith(QLatin1String("NaN")))
        return std::numeric_limits<double>::quiet_NaN();
    if (t.endsWith(QLatin1String("Infinity")))
        return t.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::infinity();
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

} // namespace

// The counterpart of readBase(): both must use the same five keys.
void ChatMediaInfo::writeBase(QJsonObject& json) const
{
    put(json, "mimetype", m_base.mimetype);
    put(json, "size", m_base.size);
    put(json, "fileName", m_base.fileName);
    put(json, "file", m_base.file);
    put(json, "thumbnail_file", m_base.thumbnailFile);
}

// Guesses the kind in a fixed order: the mimetype if it is a text, then width with height, then
// duration, then "geo_uri", and a plain file if nothing fits. The order matters, since a video has
// a duration too: w, h and duration give a video, w and h alone an image, duration alone an audio.
// The last tests ask only whether a key exists, not whether its value can be used.
ChatMediaInfoPtr ChatMediaInfo::fromJson(const QJsonObject& json, const QString& what)
{
    const auto mimetype = json.value(QStringLiteral("mimetype"));
    const bool hasGeo = json.contains(QStringLiteral("geo_uri"));
    const bool hasDuration = json.contains(QStringLiteral("duration"));
    if (mimetype.isString()) {
        // Lower case first, so "IMAGE/PNG" is recognised as well.
        const QString type = mimetype.toString().toLower();
        // The casts give both branches one type, as pointers to two sibling classes have none in
        // common. Choosing the sticker means "thumbnail_url" and "thumbnail_info" are not read.
        if (type.startsWith(QLatin1String("image/")))
            return isAnimated(json) ? ChatMediaInfoPtr(ChatStickerInfo::fromJson(json, what))
                                    : ChatMediaInfoPtr(ChatImageInfo::fromJson(json, what));
        if (type.startsWith(QLatin1String("video/")))
            return ChatVideoInfo::fromJson(json, what);
        if (type.startsWith(QLatin1String("audio/")))
            return ChatAudioInfo::fromJson(json, what);
        return hasGeo ? ChatMediaInfoPtr(ChatLocationInfo::fromJson(json, what))
                      : ChatMediaInfoPtr(ChatFileInfo::fromJson(json, what));
    }
    // A "mimetype" of another type than text chooses as if it were absent; reading the
    // kind then drops it with a warning.
    if (json.contains(QStringLiteral("w")) && json.contains(QStringLiteral("h"))) {
        if (hasDuration)
            return ChatVideoInfo::fromJson(json, what);
        return isAnimated(json) ? ChatMediaInfoPtr(ChatStickerInfo::fromJson(json, what))
                                : ChatMediaInfoPtr(ChatImageInfo::fromJson(json, what));
    }
    if (hasDuration)
        return ChatAudioInfo::fromJson(json, what);
    if (hasGeo)
        return ChatLocationInfo::fromJson(json, what);
    return ChatFileInfo::fromJson(json, what);
}

// A known content type wins over the fields: an image event with "animated" true stays a
// ChatImageInfo here, though fromJson() would make it a sticker.
ChatMediaInfoPtr ChatMediaInfo::forContentType(ChatContentType type, const QJsonObject& json, const QString& what)
{
    switch (type) {
    case ChatContentType::image: return ChatImageInfo::fromJson(json, what);
    case ChatContentType::file: return ChatFileInfo::fromJson(json, what);
    case ChatContentType::audio: return ChatAudioInfo::fromJson(json, what);
    case ChatContentType::video: return ChatVideoInfo::fromJson(json, what);
    case ChatContentType::sticker: return ChatStickerInfo::fromJson(json, what);
    case ChatContentType::location: return ChatLocationInfo::fromJson(json, what);
    default: return fromJson(json, what);
    }
}

std::shared_ptr<const ChatImageInfo> ChatImageInfo::fromJson(const QJsonObject& json, const QString& w)
{
    const LenientJson in(json, what(w));
    // Filled by position like Base; width and height share a type, so a swap would go unnoticed by
    // the compiler.
    return std::make_shared<const ChatImageInfo>(Fields{readBase(in), in.integer(QStringLiteral("w")),
                                                        in.integer(QStringLiteral("h")),
                                                        in.text(QStringLiteral("thumbnail_url")), readThumbnail(in)});
}

QJsonObject ChatImageInfo::toJson() const
{
    QJsonObject json;
    writeBase(json);
    put(json, "w", m.width);
    put(json, "h", m.height);
    put(json, "thumbnail_url", m.thumbnailUrl);
    if (m.thumbnailInfo)
        json.insert(QStringLiteral("thumbnail_info"), m.thumbnailInfo->toJson());
    return json;
}

QString ChatImageInfo::toString() const
{
    return QStringLiteral("ChatImageInfo(width: ") + str(m.width) + QStringLiteral(", height: ") + str(m.height)
        + QStringLiteral(", mimetype: ") + str(mimetype()) + QStringLiteral(", size: ") + str(size())
        + QLatin1Char(')');
}

std::shared_ptr<const ChatVideoInfo> ChatVideoInfo::fromJson(const QJsonObject& json, const QString& w)
{
    const LenientJson in(json, what(w));
    // The duration sits between the height and the thumbnail address, and it too is an integer, so
    // this order has to follow the declaration.
    return std::make_shared<const ChatVideoInfo>(
        Fields{readBase(in), in.integer(QStringLiteral("w")), in.integer(QStringLiteral("h")),
               in.integer(QStringLiteral("duration")), in.text(QStringLiteral("thumbnail_url")), readThumbnail(in)});
}

QJsonObject ChatVideoInfo::toJson() const
{
    QJsonObject json;
    writeBase(json);
    put(json, "w", m.width);
    put(json, "h", m.height);
    put(json, "duration", m.duration);
    put(json, "thumbnail_url", m.thumbnailUrl);
    if (m.thumbnailInfo)
        json.insert(QStringLiteral("thumbnail_info"), m.thumbnailInfo->toJson());
    return json;
}

QString ChatVideoInfo::toString() const
{
    return QStringLiteral("ChatVideoInfo(width: ") + str(m.width) + QStringLiteral(", height: ") + str(m.height)
        + QStringLiteral(", duration: ") + str(m.duration) + QStringLiteral(", mimetype: ") + str(mimetype())
        + QLatin1Char(')');
}

std::shared_ptr<const ChatAudioInfo> ChatAudioInfo::fromJson(const QJsonObject& json, const QString& w)
{
    const LenientJson in(json, what(w));
    std::optional<QList<std::int64_t>> waveform;
    // Three outcomes: no usable array leaves none, an empty array gives an empty list, and
    // toJson() writes the latter back as an empty array.
    if (const auto samples = in.array(QStringLiteral("waveform"))) {
        waveform.emplace();
        for (const auto& sample : *samples) {
            const auto value = detail::asInteger(sample);
            if (!value) {
                // A partial waveform would draw a wrong shape; drop it whole.
                in.reject(QStringLiteral("waveform"), "a list of integers");
                // For [1, 2, "x", 4] the list already holds 1 and 2 when "x" fails, and both go.
                // The loop has to end here, because appending through the emptied optional would
                // be undefined.
                waveform.reset();
                break;
            }
            waveform->append(*value);
        }
    }
    return std::make_shared<const ChatAudioInfo>(
        Fields{readBase(in), in.integer(QStringLiteral("duration")), std::move(waveform)});
}

QJsonObject ChatAudioInfo::toJson() const
{
    QJsonObject json;
    writeBase(json);
    put(json, "duration", m.duration);
    if (m.waveform) {
        QJsonArray samples;
        for (auto s : *m.waveform)
            samples.append(static_cast<qint64>(s));
        json.insert(QStringLiteral("waveform"), samples);
    }
    return json;
}

QString ChatAudioInfo::toString() const
{
    // Prints 0 samples both for no waveform and for an empty one.
    return QStringLiteral("ChatAudioInfo(duration: ") + str(m.duration) + QStringLiteral(", mimetype: ")
        + str(mimetype()) + QStringLiteral(", waveform: ") + QString::number(m.waveform ? m.waveform->size() : 0)
        + QStringLiteral(" samples)");
}

std::shared_ptr<const ChatFileInfo> ChatFileInfo::fromJson(const QJsonObject& json, const QString& w)
{
    // A file has no fields beyond the shared ones.
    return std::make_shared<const ChatFileInfo>(readBase(LenientJson(json, what(w))));
}

QJsonObject ChatFileInfo::toJson() const
{
    QJsonObject json;
    writeBase(json);
    return json;
}

QString ChatFileInfo::toString() const
{
    return QStringLiteral("ChatFileInfo(mimetype: ") + str(mimetype()) + QStringLiteral(", size: ") + str(size())
        + QLatin1Char(')');
}

std::shared_ptr<const ChatStickerInfo> ChatStickerInfo::fromJson(const QJsonObject& json, const QString& w)
{
    const LenientJson in(json, what(w));
    // "animated" keeps three states, true, false and none, so toJson() does not invent a false
    // where the source said nothing.
    return std::make_shared<const ChatStickerInfo>(Fields{readBase(in), in.integer(QStringLiteral("w")),
                                                          in.integer(QStringLiteral("h")),
                                                          in.boolean(QStringLiteral("animated"))});
}

QJsonObject ChatStickerInfo::toJson() const
{
    QJsonObject json;
    writeBase(json);
    put(json, "w", m.width);
    put(json, "h", m.height);
    put(json, "animated", m.animated);
    return json;
}

QString ChatStickerInfo::toString() const
{
    return QStringLiteral("ChatStickerInfo(width: ") + str(m.width) + QStringLiteral(", height: ") + str(m.height)
        + QStringLiteral(", animated: ") + str(m.animated) + QStringLiteral(", mimetype: ") + str(mimetype())
        + QLatin1Char(')');
}

// Takes "geo:48.5,16.25;u=30" apart: the scheme is cut off, everything from the first semicolon is
// dropped, and the comma splits the rest into 48.5 and 16.25. A third part, the altitude, is
// ignored. Both numbers must read, or the result is none; half a position is never returned.
std::optional<std::pair<double, double>> ChatLocationInfo::parseGeoUri(const QString& uri)
{
    if (!uri.startsWith(QLatin1String("geo:")))
        return std::nullopt;
    const auto parts = uri.mid(4).section(QLatin1Char(';'), 0, 0).split(QLatin1Char(','));
    if (parts.size() < 2)
        return std::nullopt;
    const auto latitude = parseDecimal(parts[0].trimmed());
    const auto longitude = parseDecimal(parts[1].trimmed());
    if (!latitude || !longitude)
        return std::nullopt;
    return std::make_pair(*latitude, *longitude);
}

std::shared_ptr<const ChatLocationInfo> ChatLocationInfo::fromJson(const QJsonObject& json, const QString& w)
{
    const LenientJson in(json, what(w));
    Fields f;
    f.latitude = in.real(QStringLiteral("latitude"));
    f.longitude = in.real(QStringLiteral("longitude"));
    f.geoUri = in.text(QStringLiteral("geo_uri"));
    // The explicit fields win and the URI fills only the gaps, each coordinate on its own. With
    // latitude 10 and "geo:48.5,16.25" the result is 10 and 16.25. When both fields are present
    // the URI is kept but not parsed.
    if ((!f.latitude || !f.longitude) && f.geoUri) {
        if (const auto pair = parseGeoUri(*f.geoUri)) {
            if (!f.latitude)
                f.latitude = pair->first;
            if (!f.longitude)
                f.longitude = pair->second;
        }
    }
    f.thumbnailUrl = in.text(QStringLiteral("thumbnail_url"));
    // Anything but an object here is ignored without a word: locations from some clients
    // carry other shapes under this key.
    const auto nested = json.value(QStringLiteral("thumbnail_info"));
    if (nested.isObject())
        f.thumbnailInfo = ChatImageInfo::fromJson(nested.toObject(), QStringLiteral("thumbnail of ") + in.what());
    return std::make_shared<const ChatLocationInfo>(std::move(f));
}

// Leaves out writeBase(), matching fromJson(), which reads none of the shared fields for a
// location. Coordinates taken from the URI are written as fields of their own, so the next read
// finds them without parsing it.
QJsonObject ChatLocationInfo::toJson() const
{
    QJsonObject json;
    put(json, "geo_uri", m.geoUri);
    put(json, "latitude", m.latitude);
    put(json, "longitude", m.longitude);
    put(json, "thumbnail_url", m.thumbnailUrl);
    if (m.thumbnailInfo)
        json.insert(QStringLiteral("thumbnail_info"), m.thumbnailInfo->toJson());
    return json;
}

QString ChatLocationInfo::toString() const
{
    return QStringLiteral("ChatLocationInfo(latitude: ") + str(m.latitude) + QStringLiteral(", longitude: ")
        + str(m.longitude) + QStringLiteral(", geoUri: ") + str(m.geoUri) + QStringLiteral(", thumbnailUrl: ")
        + str(m.thumbnailUrl) + QLatin1Char(')');
}

} // namespace pellum::chat
