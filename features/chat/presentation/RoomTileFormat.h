#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <optional>

namespace pellum::chat {

struct MediaDownload;

class ChatEvent;
class ChatModelContext;
class ChatRoom;
class ChatTexts;

//! The delivery mark in front of the preview of the user's own latest message.
enum class StatusMark {
    none,
    pending,   //!< clock, muted
    failed,    //!< error outline
    read,      //!< double tick, primary colour
    delivered, //!< double tick, muted
    sent,      //!< single tick, muted
};

//! \brief The content of one event as a preview shows it: an icon (a glyph name of the
//! icon font, empty for none) and the text that follows it.
struct PreviewSpan
{
    QString icon;
    QString text;
    bool operator==(const PreviewSpan&) const = default;
};

//! \brief The preview line of a room: the status mark, a lead (sender, or the reaction's
//! words up to the opening quote), the content's icon and text, and a trail (the closing
//! quote of a reaction).
struct RoomPreview
{
    StatusMark mark = StatusMark::none;
    QString lead;
    QString icon;
    QString text;
    QString trail;

    //! The line as one text, the icon written as "[icon]"; for logs and tests.
    QString plain() const;
};

//! \brief The texts of a chat list row. Each function reads only the room (and the clock,
//! locale, session context or chat texts it is given), so the list can build them once per
//! room value.
namespace RoomTileFormat {

//! The room's display name when its trimmed text is not empty, else the "new chat" text.
QString title(const ChatRoom& room, const ChatTexts& texts);
//! The text whose name colour the avatar takes: the display name, or the room id when the
//! display name is empty.
QString avatarColorKey(const ChatRoom& room);
//! The time of day today, "Yesterday" on the previous calendar date, the weekday within
//! six whole days, else the short numeric date; \a time and \a now are local times.
QString timeText(const QDateTime& time, const QDateTime& now, const QLocale& locale = QLocale());
//! Empty for 0 or less, the count below 100, else "99+".
QString unreadText(std::int64_t count);
//! The first two words of the trimmed name joined by one space; none stays none.
std::optional<QString> compactName(const std::optional<QString>& name);
//! The content of \a event by its kind; an encrypted one as \a context judges its decryption.
PreviewSpan contentSpan(const ChatEvent& event, const ChatModelContext& context, const ChatTexts& texts);
//! The mark of the room's latest message when \a userId sent it; none otherwise.
StatusMark statusMark(const ChatRoom& room, const std::optional<QString>& userId);
//! The whole preview line of the room, the user's own messages being those of the user
//! \a context says is signed in.
RoomPreview preview(const ChatRoom& room, const ChatModelContext& context, const ChatTexts& texts);
//! An avatar's address and request headers as the avatar view takes them: empty without
//! a download.
QString avatarUrl(const std::optional<MediaDownload>& download);
QVariantMap avatarHeaders(const std::optional<MediaDownload>& download);
//! The glyph name of a mark of the icon font; empty for none.
QString statusIcon(StatusMark mark);

} // namespace RoomTileFormat

} // namespace pellum::chat
