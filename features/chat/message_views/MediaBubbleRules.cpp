/*
 * Holds the sizing, caption, location, file name and download decisions for media bubbles as
 * functions without state of their own. Values from an event may be missing or out of range, so
 * the functions clamp them, fall back to a default or return none. fileSaveName() and
 * contactSaveName() both pass through safeSaveName(), which reduces a name from a message to one
 * plain file name.
 */
#include "features/chat/message_views/MediaBubbleRules.h"

#include "core/ui/MediaDisplaySize.h"
#include "services/chat/models/ChatMediaInfo.h"

#include <algorithm>

namespace pellum::chatui::MediaBubbleRules {

namespace {

std::optional<double> asDimension(std::optional<std::int64_t> v)
{
    // Zero and negative sizes count as unknown.
    return v && *v > 0 ? std::optional<double>(double(*v)) : std::nullopt;
}

} // namespace

QSizeF displaySize(std::optional<std::int64_t> width, std::optional<std::int64_t> height, double windowHeight)
{
    // The height limit is 40% of the window but at least 80: a window of 1000 allows 400, while
    // one of 150 would give 60 and gets 80.
    return ui::MediaDisplaySize::resolve(asDimension(width), asDimension(height), std::max(windowHeight * 0.4, 80.0));
}

QSizeF pictureSize(QSizeF display)
{
    // The sides are clamped separately, so the proportions may change: 600 by 90 becomes 300 by
    // 90.
    return {std::clamp(display.width(), 80.0, 300.0), std::clamp(display.height(), 80.0, 300.0)};
}

double videoHeight(QSizeF display) { return std::clamp(display.height(), 80.0, 200.0); }

QSizeF stickerSize(std::optional<std::int64_t> width, std::optional<std::int64_t> height)
{
    // A side of zero would divide by zero or give an empty sticker: it counts as missing.
    if (!width || !height || *width <= 0 || *height <= 0)
        return {150, 150};
    // The longer side is capped at 200 and the other follows from the ratio: 400 by 100 becomes
    // 200 by 50, and 100 by 400 becomes 50 by 200. Smaller stickers are not enlarged.
    const double w = std::min<double>(double(*width), 200);
    const double h = std::min<double>(double(*height), 200);
    const double ratio = double(*width) / double(*height);
    if (ratio > 1)
        return {w, w / ratio};
    return {h * ratio, h};
}

AlbumFace albumFace(int eventCount, bool selectionMode, int selectedCount)
{
    AlbumFace face;
    // Six events give 4 cells and an extra of 2. In selection mode the plus cell gives way to a
    // count such as "2/6", shown once something is selected.
    face.cells = std::clamp(eventCount, 0, 4);
    face.extra = std::max(0, eventCount - 4);
    face.plusCell = face.extra >= 1 && !selectionMode;
    face.dimmed = selectionMode;
    face.showsCount = selectionMode && selectedCount > 0;
    if (face.showsCount)
        face.countText = QString::number(selectedCount) + u'/' + QString::number(eventCount);
    return face;
}

bool audioCaptionShown(bool hasCaption, const QString& caption, const std::optional<QString>& fileName)
{
    if (!hasCaption)
        return false;
    const bool looksLikeFileName = (fileName && caption == *fileName) || caption.startsWith(QLatin1String("voice_message_"))
                                   || caption.endsWith(QLatin1String(".ogg"));
    return !looksLikeFileName;
}

bool locationCaptionShown(bool hasCaption, const QString& plainText)
{
    return hasCaption && !plainText.trimmed().startsWith(QLatin1String("geo:"));
}

std::optional<std::pair<double, double>> coordinates(const chat::ChatLocationInfo* info)
{
    if (!info)
        return std::nullopt;
    std::optional<double> lat = info->latitude();
    std::optional<double> lng = info->longitude();
    // The event's own coordinates win one by one; the geo URI fills in just what is missing. If
    // one of the pair is still unknown afterwards, there is no position.
    if ((!lat || !lng) && info->geoUri()) {
        if (const auto parsed = chat::ChatLocationInfo::parseGeoUri(*info->geoUri())) {
            lat = lat.value_or(parsed->first);
            lng = lng.value_or(parsed->second);
        }
    }
    if (!lat || !lng)
        return std::nullopt;
    return std::make_pair(*lat, *lng);
}

QString safeSaveName(const QString& name, const QString& fallback)
{
    QString base = name;
    // Both separators count, whatever the platform: "a/b\c.txt" becomes "c.txt".
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : base) {
        // Format characters include invisible ones that can reorder the displayed name. The line
        // and paragraph separators have categories of their own, so they are tested by value.
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || c == u'\u2028' || c == u'\u2029')
            continue;
        clean.append(c);
    }
    qsizetype start = 0;
    // Dropping leading dots and spaces turns ".profile" into "profile" and leaves nothing of "..",
    // which then becomes the fallback.
    while (start < clean.size() && (clean[start] == u'.' || clean[start].isSpace()))
        ++start;
    clean = clean.mid(start).trimmed();
    if (clean.size() > kSaveNameLimit) {
        // Keep a short extension so the saved file still opens with its program.
        const qsizetype dot = clean.lastIndexOf(u'.');
        // The extension counts with its dot and may be 10 long: ".jpeg" is kept, a longer tail is
        // cut like the rest of the name.
        const QString ext = dot > 0 && clean.size() - dot <= 10 ? clean.mid(dot) : QString();
        QString stem = clean.left(kSaveNameLimit - ext.size());
        // The cut counts UTF-16 units and can split a surrogate pair; the orphaned first half is
        // removed.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
        clean = stem.trimmed() + ext;
    }
    return clean.isEmpty() ? fallback : clean;
}

QString fileSaveName(const QString& name) { return safeSaveName(name, QStringLiteral("File")); }

QString contactSaveName(const QString& displayName)
{
    const QString fallback = QStringLiteral("contact.vcf");
    // The extension is added before cleaning, so shortening a long name preserves it.
    const QString safe = safeSaveName(displayName.trimmed() + QStringLiteral(".vcf"), fallback);
    // A name that was all separators or dots leaves only the extension.
    return safe == QLatin1String("vcf") ? fallback : safe;
}

CardFetch cardFetch(std::optional<std::int64_t> size)
{
    // A missing or negative size waits for a tap; a size equal to the limit is still fetched
    // automatically.
    return size && *size >= 0 && *size <= kCardAutoLimit ? CardFetch::automatic : CardFetch::onTap;
}

} // namespace pellum::chatui::MediaBubbleRules
