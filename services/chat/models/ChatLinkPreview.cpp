/*
 * Reads a link preview from its JSON form into an immutable shared object and writes it back.
 * Reading goes through LenientJson, so a bad field costs only that field. The image address is
 * kept as text and becomes a download only when imageUri() is asked with a context.
 */
#include "services/chat/models/ChatLinkPreview.h"

#include "services/chat/models/LenientJson_p.h"

namespace pellum::chat {

std::shared_ptr<const ChatLinkPreview> ChatLinkPreview::fromJson(const QJsonObject& json, const QString& what)
{
    const detail::LenientJson in(json, what.isEmpty() ? QStringLiteral("link preview") : what);
    Fields f;
    auto url = in.text(QStringLiteral("matched_url"));
    // Covers previews that carry only "url". toJson() writes the result as "matched_url", so after
    // one round trip the fallback is no longer needed.
    if (!url)
        url = in.text(QStringLiteral("url"));
    f.url = url.value_or(QString());
    f.title = in.text(QStringLiteral("og:title"));
    f.description = in.text(QStringLiteral("og:description"));
    f.imageUrl = in.text(QStringLiteral("og:image"));
    f.imageWidth = in.integer(QStringLiteral("og:image:width"));
    f.imageHeight = in.integer(QStringLiteral("og:image:height"));
    // Each call makes a new object, so two previews read from the same JSON do not compare equal.
    return std::make_shared<const ChatLinkPreview>(std::move(f));
}

QJsonObject ChatLinkPreview::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("matched_url"), m.url);
    if (m.title)
        json.insert(QStringLiteral("og:title"), *m.title);
    if (m.description)
        json.insert(QStringLiteral("og:description"), *m.description);
    // A size without an image is left out, so a width read alone does not survive a round trip.
    if (m.imageUrl) {
        json.insert(QStringLiteral("og:image"), *m.imageUrl);
        if (m.imageWidth)
            json.insert(QStringLiteral("og:image:width"), static_cast<qint64>(*m.imageWidth));
        if (m.imageHeight)
            json.insert(QStringLiteral("og:image:height"), static_cast<qint64>(*m.imageHeight));
    }
    return json;
}

QString ChatLinkPreview::toString() const
{
    return QStringLiteral("ChatLinkPreview(url: ") + m.url + QStringLiteral(", title: ")
        + m.title.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

std::optional<MediaDownload> ChatLinkPreview::imageUri(const ChatModelContext& context) const
{
    return m.imageUrl ? context.mediaDownload(*m.imageUrl) : std::nullopt;
}

} // namespace pellum::chat
