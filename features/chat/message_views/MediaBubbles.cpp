/*
 * Passes calls from QML on to the free functions in MediaBubbleRules and to the shared formatters,
 * and does the conversion between the two sides. QML hands over doubles and plain strings, while
 * the rules want integers and optionals, so "unknown" is worked out here from zero, negative or
 * empty values. The object keeps no state of its own. Only sendingFile and openInMaps act beyond
 * returning a value.
 */
#include "features/chat/message_views/MediaBubbles.h"

#include "core/ui/ChatMediaFiles.h"
#include "core/ui/MapLauncher.h"
#include "features/chat/message_views/MediaBubbleRules.h"
#include "features/chat/message_views/MessageMeta.h"
#include "features/chat/message_views/MimeIcon.h"

namespace pellum::chatui {

namespace {

std::optional<std::int64_t> knownSide(double v) { return v > 0 ? std::optional<std::int64_t>(std::int64_t(v)) : std::nullopt; }

} // namespace

QSizeF MediaBubbles::displaySize(double width, double height, double windowHeight) const
{
    return MediaBubbleRules::displaySize(knownSide(width), knownSide(height), windowHeight);
}

QSizeF MediaBubbles::pictureSize(QSizeF display) const { return MediaBubbleRules::pictureSize(display); }
double MediaBubbles::videoHeight(QSizeF display) const { return MediaBubbleRules::videoHeight(display); }

QSizeF MediaBubbles::stickerSize(double width, double height) const
{
    // Sides go in without knownSide, since the sticker rule itself turns zero and negative sides
    // into its 150 x 150 fallback.
    return MediaBubbleRules::stickerSize(std::int64_t(width), std::int64_t(height));
}

QVariantMap MediaBubbles::albumFace(int eventCount, bool selectionMode, int selectedCount) const
{
    const auto face = MediaBubbleRules::albumFace(eventCount, selectionMode, selectedCount);
    // The keys are the names QML reads, so renaming one here must be matched there.
    return {{QStringLiteral("cells"), face.cells},           {QStringLiteral("extra"), face.extra},
            {QStringLiteral("plusCell"), face.plusCell},     {QStringLiteral("dimmed"), face.dimmed},
            {QStringLiteral("showsCount"), face.showsCount}, {QStringLiteral("countText"), face.countText}};
}

bool MediaBubbles::audioCaptionShown(bool hasCaption, const QString& caption, const QString& fileName) const
{
    // An empty string is how QML says that there is no file name; the rule expects no value for
    // that.
    return MediaBubbleRules::audioCaptionShown(hasCaption, caption,
                                               fileName.isEmpty() ? std::nullopt : std::optional<QString>(fileName));
}

bool MediaBubbles::locationCaptionShown(bool hasCaption, const QString& plainText) const
{
    return MediaBubbleRules::locationCaptionShown(hasCaption, plainText);
}

QString MediaBubbles::fileSize(double bytes) const { return formatFileSize(std::int64_t(bytes)); }

QString MediaBubbles::duration(double milliseconds) const
{
    // Zero stays a known duration; only values below it, and NaN, become unknown.
    return formatMediaDuration(milliseconds >= 0 ? std::optional<std::int64_t>(std::int64_t(milliseconds)) : std::nullopt);
}

QString MediaBubbles::fileIcon(const QString& mimeType) const { return fileMessageIcon(mimeType, false); }

QString MediaBubbles::sendingFile(const QString& localPath) const
{
    // The path is marked before it is returned, so a view bound to the result finds it already
    // registered.
    if (!localPath.isEmpty())
        ui::OwnMediaPaths::remember(localPath);
    return localPath;
}

void MediaBubbles::openInMaps(double latitude, double longitude) const
{
    // Without an opener for this object the call does nothing.
    if (ui::UrlOpener* opener = ui::UrlOpener::of(this))
        ui::MapLauncher::launch(*opener, latitude, longitude);
}

} // namespace pellum::chatui
