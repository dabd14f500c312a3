#pragma once

#include "native/varnel_core/SyncBackend.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

//! The columns of chat_events that a message event's content decides.
struct EventColumns
{
    std::string content;
    std::string contentType;
    std::string matrixEventType;
    std::optional<std::string> formattedBody;
    std::optional<std::string> mediaUrl;
    std::optional<std::string> mediaInfo;
    std::optional<std::string> mentions;
    std::optional<std::string> linkPreviews;
    std::optional<std::string> replyToId;
    std::optional<std::string> metadata;
    bool isForwarded = false;
};

//! The one place that turns client-server events into chat rows: the sync back-end, the
//! back-paging and the sender's local echoes all write through it.
class MatrixRows
{
public:
    //! Power levels that earlier sessions stored for a room (their JSON text), or none.
    using StoredPowerLevels = std::function<std::optional<std::string>(const std::string& roomId)>;

    MatrixRows(std::string ownUserId, StoredPowerLevels stored);
    ~MatrixRows();

    //! The columns of a message event's \a content ("m.room.message", "m.sticker",
    //! "m.room.encrypted"); the content of an edit's replacement for an edit.
    static EventColumns messageColumns(const std::string& type, const nlohmann::json& content);

    //! Rows and updates of one /sync response. \a initial: no position was stored, so
    //! nothing in it is news (no event or incoming updates).
    SyncChange syncResponse(const nlohmann::json& response, bool initial, int64_t nowMs);
    //! The same rows and updates from the response's text \a body, decoded and written one
    //! room at a time while the change is written (SyncChange::stream), so that a large
    //! first sync is never held whole as a document or as rows. \a head: the response's
    //! members other than "rooms", decoded. \a body must outlive the change.
    SyncChange syncResponse(std::string_view body, const nlohmann::json& head, bool initial, int64_t nowMs);
    //! Rows of one backwards /messages page that filled the gap starting at \a fromToken.
    SyncChange messagesPage(const std::string& roomId, const std::string& fromToken, const nlohmann::json& page,
                            int64_t nowMs);
    //! The local echo of an own message about to be sent under \a txnId.
    void echo(RowBatch& rows, const std::string& roomId, const std::string& txnId, const std::string& type,
              const nlohmann::json& content, int64_t nowMs) const;
    //! The homeserver accepted the echo \a txnId as \a eventId.
    void accepted(RowBatch& rows, const std::string& roomId, const std::string& txnId,
                  const std::string& eventId) const;
    void sendFailed(RowBatch& rows, const std::string& txnId, const std::string& error) const;
    //! An own reaction: pending under \a txnId, then the event the homeserver made of it,
    //! or gone when the homeserver refused it.
    void reactionEcho(RowBatch& rows, const std::string& roomId, const std::string& txnId,
                      const std::string& targetEventId, const std::string& key, int64_t nowMs) const;
    void reactionAccepted(RowBatch& rows, const std::string& txnId, const std::string& eventId) const;
    void reactionFailed(RowBatch& rows, const std::string& txnId) const;
    //! An event (message or reaction) of \a roomId is gone from the homeserver.
    void redacted(RowBatch& rows, const std::string& roomId, const std::string& eventId) const;
    //! The user has read \a roomId up to \a eventId.
    void readUpTo(RowBatch& rows, const std::string& roomId, const std::string& eventId) const;
    //! One timeline event of \a roomId (message, reaction, redaction, state notice...).
    //! Answers whether it is a message that should be announced.
    bool timelineEvent(RowBatch& rows, const std::string& roomId, const nlohmann::json& event, int64_t nowMs);

private:
    struct Room;
    struct SyncFound;
    //! A room's timeline events as their texts, and where its rows so far are written.
    struct TimelineTexts
    {
        std::vector<std::string_view> events;
        const std::function<void(RowBatch&)>* flush = nullptr;
    };
    //! The rows of one room of a sync response. Its timeline's events are \a room's own, or
    //! with \a texts those texts, decoded one at a time and written out every few events.
    void syncRoom(RowBatch& rows, SyncFound& found, const std::string& roomId, const nlohmann::json& room,
                  const TimelineTexts* texts, const char* membership, const nlohmann::json& response, bool initial,
                  int64_t nowMs);
    void syncAccountData(RowBatch& rows, const nlohmann::json& response);
    static std::vector<std::vector<uint8_t>> syncUpdates(SyncFound& found);
    Room& room(const std::string& roomId);
    int powerOf(const std::string& roomId, const std::string& userId);
    void stateEvent(RowBatch& rows, const std::string& roomId, const nlohmann::json& event, bool& bridges);
    void receipts(RowBatch& rows, const std::string& roomId, const nlohmann::json& content);
    void roomAccountData(RowBatch& rows, const std::string& roomId, const nlohmann::json& event);

    std::string m_ownUserId;
    StoredPowerLevels m_stored;
    std::map<std::string, std::unique_ptr<Room>> m_rooms;
};

} // namespace varnel
