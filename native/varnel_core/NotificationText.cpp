#include "native/varnel_core/NotificationText.h"

#include "native/varnel_core/CoreWire.h"

#include <sqlite3.h>

#include <optional>

namespace varnel {

namespace {

struct EventRow
{
    std::string roomId;
    std::string senderId;
    std::optional<std::string> senderName;
    std::string content;
    std::string contentType;
    bool decryptionFailed = false;
    std::optional<std::string> metadata;
    std::optional<std::string> roomName;
};

std::optional<std::string> column(sqlite3_stmt* stmt, int index)
{
    if (sqlite3_column_type(stmt, index) == SQLITE_NULL)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, index)));
}

std::optional<EventRow> readEvent(sqlite3* app, const std::string& eventId)
{
    static const char* kSql =
        "SELECT e.room_id, e.sender_id, e.sender_name, e.content, e.content_type, e.decryption_failed, e.metadata, "
        "r.name FROM chat_events e LEFT JOIN chat_rooms r ON r.room_id = e.room_id WHERE e.id = ?1";
    sqlite3_stmt* stmt = nullptr;
    if (!app || sqlite3_prepare_v2(app, kSql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    sqlite3_bind_text(stmt, 1, eventId.c_str(), static_cast<int>(eventId.size()), SQLITE_TRANSIENT);
    std::optional<EventRow> row;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        row.emplace();
        row->roomId = column(stmt, 0).value_or("");
        row->senderId = column(stmt, 1).value_or("");
        row->senderName = column(stmt, 2);
        row->content = column(stmt, 3).value_or("");
        row->contentType = column(stmt, 4).value_or("");
        row->decryptionFailed = sqlite3_column_int(stmt, 5) != 0;
        row->metadata = column(stmt, 6);
        row->roomName = column(stmt, 7);
    }
    sqlite3_finalize(stmt);
    return row;
}

bool stillEncrypted(const EventRow& e)
{
    return e.decryptionFailed || e.contentType == "encrypted";
}

std::string messageText(const EventRow& e, const std::string& sender, const PushLabels& labels)
{
    const auto& type = e.contentType;
    if (stillEncrypted(e))
        return labels.newMessage;
    if (type == "text" || type == "notice" || type == "actionNotice")
        return e.content.empty() ? labels.newMessage : e.content;
    if (type == "emote")
        return "* " + sender + " " + e.content;
    if (type == "image")
        return labels.photo;
    if (type == "audio") {
        const bool voice = e.metadata && e.metadata->find("org.matrix.msc3245.voice") != std::string::npos;
        return voice ? labels.voice : labels.file;
    }
    if (type == "video")
        return labels.video;
    if (type == "file")
        return labels.file;
    if (type == "sticker")
        return labels.sticker;
    if (type == "location")
        return labels.location;
    return labels.newMessage;
}

} // namespace

PushLabels PushLabels::read(Reader& r)
{
    PushLabels labels;
    for (auto* field : {&labels.photo, &labels.voice, &labels.video, &labels.file, &labels.sticker, &labels.location,
                        &labels.newMessage})
        *field = r.str();
    return labels;
}

std::vector<uint8_t> renderNotification(sqlite3* app, const std::string& eventId, const PushLabels& labels,
                                        const std::string& ownUserId)
{
    Writer w;
    const auto event = readEvent(app, eventId);
    if (!event) {
        w.boolean(false);
        return valueFrame(w.data());
    }
    const auto sender = event->senderName && !event->senderName->empty() ? *event->senderName : event->senderId;
    const bool named = event->roomName && !event->roomName->empty();
    const auto title = named ? *event->roomName : sender;
    auto body = messageText(*event, sender, labels);
    // In a named room the sender is not in the title, so the text says who wrote.
    if (named && *event->roomName != sender && event->contentType != "emote")
        body = sender + ": " + body;
    w.boolean(true);
    w.str(title);
    w.str(body);
    w.boolean(stillEncrypted(*event));
    w.boolean(!ownUserId.empty() && event->senderId == ownUserId);
    return valueFrame(w.data());
}

} // namespace varnel
