#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::chat {

//! \brief The rule for one kind of file in a bridged room.
struct FileTypeConfig
{
    bool caption = false;
    std::optional<std::int64_t> maxCaptionLength;
    std::int64_t maxSize = 0; //!< bytes
    //! MIME type or pattern ("*/*") to support level; none accepts every type.
    std::optional<QMap<QString, std::int64_t>> mimeTypes;
};

//! \brief The file rules of a room per kind; an absent rule puts no limit on that kind.
struct FileCapabilities
{
    std::shared_ptr<const FileTypeConfig> image;
    std::shared_ptr<const FileTypeConfig> video;
    std::shared_ptr<const FileTypeConfig> audio;
    std::shared_ptr<const FileTypeConfig> file;
};

//! \brief The disappearing-message timers a bridge offers (validated, not kept by rooms).
struct DisappearingTimer
{
    QList<std::int64_t> timers;
    QStringList types;

    //! "DisappearingTimer(timers: [..], types: [..])".
    QString toString() const;
};

//! \brief The capability document that a bridge publishes for a bridged chat: which
//! message features the network supports and which files it accepts.
//!
//! Immutable and shared; compares as the same object only. Every bool is true exactly
//! when the document gives the feature the level 2 (full support).
class RoomSpec
{
public:
    struct Fields
    {
        std::optional<QString> id;
        bool reaction = false;
        std::optional<std::int64_t> reactionCount;
        bool readReceipts = false;
        bool reply = false;
        bool edit = false;
        bool deletion = false;
        std::optional<std::int64_t> editMaxAge;   //!< seconds; none or <= 0 means no limit
        std::optional<std::int64_t> deleteMaxAge; //!< seconds; same rule
        FileCapabilities file;
    };

    RoomSpec(QString roomId, Fields fields) : m_roomId(std::move(roomId)), m(std::move(fields)) {}
    RoomSpec(const RoomSpec&) = delete;
    RoomSpec& operator=(const RoomSpec&) = delete;

    //! Parses the stored document. Throws FormatError when the text is not a JSON object
    //! or a key holds a value of another type than the document format allows (a required
    //! "file", "formatting" or "max_size" missing included).
    static std::shared_ptr<const RoomSpec> fromJsonText(const QString& roomId, const QString& text);
    //! A room's room spec: the parsed document, or the fallback when there is none,
    //! it is empty, or it does not parse (with a warning line).
    static std::shared_ptr<const RoomSpec> forRoom(const QString& roomId, const std::optional<QString>& text);
    //! The rules of an ordinary room: everything supported, edits for 7 days, deletes for
    //! 30 days, and the usual picture, video, audio and document limits.
    static std::shared_ptr<const RoomSpec> fallback(const QString& roomId);

    //! The disappearing-timer object of a document; none when absent or both lists are
    //! empty. Throws FormatError on a value of the wrong type.
    static std::optional<DisappearingTimer> disappearingTimerFromJsonText(const QString& text);

    //! "RoomSpec(roomId: …, id: …, reaction: …, readReceipts: …)".
    QString toString() const;

    const QString& roomId() const { return m_roomId; }
    const Fields& fields() const { return m; }
    const std::optional<QString>& id() const { return m.id; }
    bool reaction() const { return m.reaction; }
    const std::optional<std::int64_t>& reactionCount() const { return m.reactionCount; }
    bool readReceipts() const { return m.readReceipts; }
    bool reply() const { return m.reply; }
    bool edit() const { return m.edit; }
    bool deletion() const { return m.deletion; }
    const std::optional<std::int64_t>& editMaxAge() const { return m.editMaxAge; }
    const std::optional<std::int64_t>& deleteMaxAge() const { return m.deleteMaxAge; }
    const FileCapabilities& file() const { return m.file; }

private:
    QString m_roomId;
    Fields m;
};

using RoomSpecPtr = std::shared_ptr<const RoomSpec>;

} // namespace pellum::chat
