#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionAgentEnums.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <map>
#include <optional>

namespace pellum::extraction {

//! \brief What one collection reads: its chat rule, picks, starts and flags. Immutable;
//! a change is a new watch made with `copyWith`.
class ExtractionWatch
{
public:
    using Starts = std::map<QString, utils::Instant>;

    struct Make
    {
        QString collection;
        ExtractionWatchRule rule = ExtractionWatchRule::groups;
        //! The picked chats for `selected`, the excluded ones for `except`.
        QStringList roomIds;
        utils::Instant startFrom;
        Starts roomStarts;
        Starts priorStarts;
        QStringList seenRooms;
        utils::Instant addedAt;
        bool active = true;
        bool autoAccept = false;
        int catchUp = 0;
    };

    //! The replacements of `copyWith`; the collection never changes.
    struct Changes
    {
        std::optional<bool> active{};
        std::optional<utils::Instant> addedAt{};
        std::optional<bool> autoAccept{};
        std::optional<int> catchUp{};
        std::optional<Starts> priorStarts{};
        std::optional<QStringList> roomIds{};
        std::optional<Starts> roomStarts{};
        std::optional<ExtractionWatchRule> rule{};
        std::optional<QStringList> seenRooms{};
        std::optional<utils::Instant> startFrom{};
    };

    explicit ExtractionWatch(Make make);

    //! The watch object. FormatError when `collection` is not text or a key holds a value
    //! of the wrong kind; missing values take their defaults, `start_from` and `added_at`
    //! the time of \a now.
    static ExtractionWatch fromJson(const Json& object, const WallClock& now);
    //! The watch object, keys in order: `room_ids` only for `selected` and `except`, the
    //! start maps only when not empty, `seen_rooms` for every rule but `selected`.
    Json toJson() const;

    ExtractionWatch copyWith(Changes changes) const;

    const QString& collection() const { return m_make.collection; }
    ExtractionWatchRule rule() const { return m_make.rule; }
    const QStringList& roomIds() const { return m_make.roomIds; }
    utils::Instant startFrom() const { return m_make.startFrom; }
    const Starts& roomStarts() const { return m_make.roomStarts; }
    const Starts& priorStarts() const { return m_make.priorStarts; }
    const QStringList& seenRooms() const { return m_make.seenRooms; }
    utils::Instant addedAt() const { return m_make.addedAt; }
    bool active() const { return m_make.active; }
    bool autoAccept() const { return m_make.autoAccept; }
    int catchUp() const { return m_make.catchUp; }

    //! Over all eleven fields.
    bool operator==(const ExtractionWatch& other) const;
    //! Over the same fields, the two maps by their keys only.
    std::size_t hash() const;

private:
    Make m_make;
};

//! \brief How many past messages of a chat to read, and from when, the first time it is
//! read for a collection.
struct ExtractionCatchUpRequest
{
    int messages = 0;
    utils::Instant since;

    bool operator==(const ExtractionCatchUpRequest&) const = default;
};

} // namespace pellum::extraction
