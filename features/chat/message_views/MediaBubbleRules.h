#pragma once

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace pellum::chat {
class ChatLocationInfo;
} // namespace pellum::chat

namespace pellum::chatui {

//! \brief The sizes, faces and names of the media bubbles, apart from their screens.
namespace MediaBubbleRules {

//! The display size of a picture or video on a window \a windowHeight high: the design
//! system's display size with a maximum height of 40 % of the window (at least 80).
QSizeF displaySize(std::optional<std::int64_t> width, std::optional<std::int64_t> height, double windowHeight);
//! The picture itself inside its slot: both sides of the display size kept within 80..300.
QSizeF pictureSize(QSizeF display);
//! How high a video is drawn: the display height kept within 80..200.
double videoHeight(QSizeF display);
//! A sticker's size: its sides capped at 200 keeping its aspect ratio; 150 x 150 when a side
//! is missing, zero or negative.
QSizeF stickerSize(std::optional<std::int64_t> width, std::optional<std::int64_t> height);

//! \brief What an album's grid shows of its events.
struct AlbumFace
{
    int cells = 0;         //!< at most four
    int extra = 0;         //!< the events beyond the fourth
    bool plusCell = false; //!< the fourth cell carries "+extra" instead of its time
    bool dimmed = false;   //!< selection mode: the grid is dimmed and cells take no taps
    bool showsCount = false;
    QString countText; //!< "2/7"; empty unless some album event is selected
    bool operator==(const AlbumFace&) const = default;
};
AlbumFace albumFace(int eventCount, bool selectionMode, int selectedCount);

//! An audio caption is shown unless it reads like the file's name: equal to \a fileName,
//! starting with "voice_message_" or ending in ".ogg".
bool audioCaptionShown(bool hasCaption, const QString& caption, const std::optional<QString>& fileName);
//! A location caption is shown unless its trimmed text starts with "geo:".
bool locationCaptionShown(bool hasCaption, const QString& plainText);
//! The stored latitude and longitude, else those of the "geo:" URI; none without both.
std::optional<std::pair<double, double>> coordinates(const chat::ChatLocationInfo* info);

//! The longest name offered to a save dialog, in characters.
constexpr int kSaveNameLimit = 120;
//! A name from another user's data made safe for a save dialog: the part after the last
//! path separator, without control characters or leading dots and blanks, at most
//! kSaveNameLimit characters keeping its extension; \a fallback when nothing is left.
QString safeSaveName(const QString& name, const QString& fallback);
//! The save name of a file attachment ("File" when none is left).
QString fileSaveName(const QString& name);
//! The save name of a contact card: its display name followed by ".vcf" ("contact.vcf").
QString contactSaveName(const QString& displayName);

//! Contact cards read on their own at most this many bytes.
constexpr std::int64_t kCardAutoLimit = 1024 * 1024;
//! Attachments above this size are never downloaded unasked.
constexpr std::int64_t kUnaskedLimit = 26'214'400;

//! \brief When a contact card's file is fetched.
enum class CardFetch {
    automatic, //!< its size is known and at most kCardAutoLimit
    onTap,     //!< larger or unknown: only when the user asks
};
CardFetch cardFetch(std::optional<std::int64_t> size);

} // namespace MediaBubbleRules

} // namespace pellum::chatui
