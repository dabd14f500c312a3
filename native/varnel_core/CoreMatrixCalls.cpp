// The calls that reach the homeserver beside sync: sending, reactions, redactions, read
// markers and back-paging when a room is opened. They run on the core's network thread,
// one at a time and in order, so that the messages of a room leave in the order sent.
#include "core/json/BoundedJson.h"
#include "native/varnel_core/Core.h"

#include "native/varnel_core/CoreMatrixContext.h"
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/Runtime.h"
#include "native/varnel_core/SyncUpdates.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <thread>

namespace varnel {

using nlohmann::json;

namespace {

// Compared with call.id in runMatrixCall. A new id has to go into both the test at its top and its
// switch, or the call is turned down.
enum : int32_t {
    kRedactEvent = 24,
    kSendMessage = 31,
    kSendReaction = 32,
    kSetActiveRoom = 34,
    kSetReadMarker = 35,
};

// Counts the first try too, so a request is repeated at most twice.
constexpr int kSendAttempts = 3;

// Uses the wall clock, since the result goes into events as milliseconds since the Unix epoch.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One run of plain text in a message; it is escaped only when the HTML is built. If both a mention
// and a link are set, messageContent uses the mention.
struct Segment
{
    std::string text;
    std::optional<std::string> mention;
    std::optional<std::string> link;
};

struct SendArgs
{
    std::string roomId;
    std::string body;
    std::vector<Segment> segments;
    std::string kind;
    std::optional<std::string> replyTo;
    std::optional<std::string> editOf;
    // Set when an earlier send is repeated: the same id lets the homeserver and the local status
    // check recognise it.
    std::optional<std::string> existingTxnId;
    std::optional<std::string> linkPreviews;
    std::optional<std::string> mediaUrl;
    // JSON text, looked at only when mediaUrl is set, as is mediaFile.
    std::optional<std::string> mediaInfo;
    std::optional<std::string> mediaFile;
    std::optional<std::string> extras;
};

// Reads the fields in the order they stand in the request; nothing in the bytes names them, so a
// changed order here would misread all that follows. Bad input throws WireError, which matrixSend
// answers with a panic frame.
SendArgs readSendArgs(Reader& r)
{
    SendArgs a;
    a.roomId = r.str();
    a.body = r.str();
    const auto count = r.i32();
    if (count < 0)
        throw WireError("negative count");
    // Nothing is reserved from the count, so one that is too large just runs until the reader
    // throws at the end of the request. A segment takes at least 6 bytes: a four-byte length and
    // two flags.
    for (int32_t i = 0; i < count; ++i) {
        Segment s;
        s.text = r.str();
        s.mention = r.optStr();
        s.link = r.optStr();
        a.segments.push_back(std::move(s));
    }
    a.kind = r.str();
    a.replyTo = r.optStr();
    a.editOf = r.optStr();
    a.existingTxnId = r.optStr();
    a.linkPreviews = r.optStr();
    // One flag covers the three media fields; when it is false, none of them is in the request.
    if (r.boolean()) {
        a.mediaUrl = r.str();
        a.mediaInfo = r.optStr();
        a.mediaFile = r.optStr();
    }
    a.extras = r.optStr();
    return a;
}

// Works byte by byte, and UTF-8 sequences pass unchanged because their bytes never equal these
// ASCII characters. The double quote is replaced because messageContent also puts the result
// inside double-quoted attributes; a single quote is left as it is.
std::string htmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br/>"; break;
        default: out += c;
        }
    }
    return out;
}

// Text that is absent or does not give an object becomes an empty object, so callers can look up,
// erase and iterate without testing the type.
json parsedObject(const std::optional<std::string>& text)
{
    if (!text)
        return json::object();
    auto value = pellum::json::parseOrDiscard(*text);
    return value.is_object() ? value : json::object();
}

const char* msgtypeOf(const std::string& kind)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {"text", "m.text"},   {"emote", "m.emote"}, {"notice", "m.notice"}, {"image", "m.image"},
        {"file", "m.file"},   {"audio", "m.audio"}, {"video", "m.video"},   {"location", "m.location"},
    };
    for (const auto& [name, type] : kTypes)
        if (kind == name)
            return type;
    // An unknown kind goes out as plain text. Stickers don't get here, because messageContent
    // gives them no msgtype.
    return "m.text";
}

//! The event content of a send, as the client-server API wants it: body, HTML with
//! mentions and links, m.mentions, the reply, media with its caption, link previews and
//! the extra members the program passed (which never replace the ones made here).
json messageContent(const SendArgs& a)
{
    json content = json::object();
    if (a.kind != "sticker")
        content["msgtype"] = msgtypeOf(a.kind);
    content["body"] = a.body;
    bool formatted = false;
    std::string html;
    json mentioned = json::array();
    for (const auto& s : a.segments) {
        if (s.mention) {
            formatted = true;
            html += "<a href=\"https://matrix.to/#/" + htmlEscape(*s.mention) + "\">" + htmlEscape(s.text) + "</a>";
            // Someone mentioned twice gets two links in the HTML but one entry in user_ids.
            if (std::find(mentioned.begin(), mentioned.end(), *s.mention) == mentioned.end())
                mentioned.push_back(*s.mention);
        } else if (s.link) {
            formatted = true;
            html += "<a href=\"" + htmlEscape(*s.link) + "\">" + htmlEscape(s.text) + "</a>";
        } else {
            html += htmlEscape(s.text);
        }
    }
    // Segments without a mention or link add nothing to the body, so the HTML built from them is
    // dropped.
    if (formatted) {
        content["format"] = "org.matrix.custom.html";
        content["formatted_body"] = html;
    }
    // The empty object is sent on purpose: in Matrix it states that the message mentions nobody,
    // which leaving the member out does not.
    content["m.mentions"] = mentioned.empty() ? json::object() : json{{"user_ids", mentioned}};
    if (a.mediaUrl) {
        json info = parsedObject(a.mediaInfo);
        // The program passes the file name inside the info; it is taken out here, so the info that
        // is sent does not carry it.
        std::string fileName = info.value("fileName", std::string());
        info.erase("fileName");
        info.erase("file");
        // A location sends only its geo_uri and no media URL, yet mediaUrl must be set for this
        // block to run at all.
        if (a.kind == "location") {
            if (info.contains("geo_uri") && info["geo_uri"].is_string())
                content["geo_uri"] = info["geo_uri"];
        } else if (a.mediaFile) {
            // For an encrypted attachment the URL belongs inside the file object, beside the
            // details needed to decrypt it, and no top-level url is set.
            json file = parsedObject(a.mediaFile);
            file["url"] = *a.mediaUrl;
            content["file"] = file;
        } else {
            content["url"] = *a.mediaUrl;
        }
        if (!info.empty())
            content["info"] = info;
        // With the file name cat.png, an empty body becomes cat.png; a body of "look" stays as the
        // caption, and filename becomes cat.png.
        if (!fileName.empty()) {
            if (a.body.empty())
                content["body"] = fileName;
            else
                content["filename"] = fileName;
        }
    }
    if (a.replyTo)
        content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", *a.replyTo}}}};
    if (a.linkPreviews) {
        auto previews = json::parse(*a.linkPreviews, nullptr, false);
        if (previews.is_array() && !previews.empty())
            content["com.beeper.linkpreviews"] = previews;
    }
    // Has to come last, because an extra is dropped only if its name is already set. Members are
    // not merged: an m.relates_to among the extras is used when there is no reply and lost when
    // there is one.
    const auto extras = parsedObject(a.extras);
    for (auto it = extras.begin(); it != extras.end(); ++it)
        if (!content.contains(it.key()))
            content[it.key()] = it.value();
    return content;
}

// Builds the two layers of a Matrix edit. A new body "hi" gives "* hi" outside, for clients that
// don't know edits, and "hi" in m.new_content. The reply relation is erased because the outer
// m.relates_to has to name the edited event.
json editContent(const json& replacement, const std::string& original)
{
    json inner = replacement;
    inner.erase("m.relates_to");
    json content = inner;
    content["body"] = "* " + inner.value("body", std::string());
    // The HTML gets the same mark as the body, so both fallbacks read alike.
    if (inner.contains("formatted_body"))
        content["formatted_body"] = "* " + inner["formatted_body"].get<std::string>();
    content["m.new_content"] = inner;
    content["m.relates_to"] = {{"rel_type", "m.replace"}, {"event_id", original}};
    return content;
}

// The transaction id is the last part of the path, so a repeat has to use the same path to count
// as the same request.
std::string sendPath(const std::string& roomId, const std::string& type, const std::string& txnId)
{
    return "/_matrix/client/v3/rooms/" + MatrixHttp::segment(roomId) + "/send/" + MatrixHttp::segment(type) + "/"
           + MatrixHttp::segment(txnId);
}

//! A PUT that a homeserver answers the same way however often it comes (the transaction
//! id makes it so), tried again while the failure is transient.
json putIdempotent(MatrixHttp& http, const std::string& path, const json& body, const std::atomic<bool>& cancel)
{
    // The loop has no end condition: it is left by a successful put or by the rethrow below.
    for (int attempt = 1;; ++attempt) {
        try {
            return http.put(path, body);
        } catch (const MatrixError& e) {
            // Gives up on a lasting error, on the third failure, or once a stop or cancel has
            // begun.
            if (!e.isTransient() || attempt >= kSendAttempts || cancel || e.errcode() == "M_CANCELLED")
                throw;
            // A wait named by the homeserver wins. Otherwise it doubles: 500 shifted by attempt 1
            // gives 1000 ms, by attempt 2 gives 2000 ms, and the third failure never gets here.
            const auto wait = std::chrono::milliseconds(e.retryAfterMs().value_or(500LL << attempt));
            const auto until = std::chrono::steady_clock::now() + wait;
            // Sleeps in short slices so that stopNetwork is not held up for the whole wait.
            while (std::chrono::steady_clock::now() < until && !cancel)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

} // namespace

// Returns true when the call has been answered or queued; false posts nothing and leaves the call
// to the caller.
bool Core::runMatrixCall(const Call& call, int64_t port, const std::vector<uint8_t>& request)
{
    if (call.id != kRedactEvent && call.id != kSendMessage && call.id != kSendReaction && call.id != kSetActiveRoom
        && call.id != kSetReadMarker)
        return false;
    std::shared_ptr<MatrixContext> ctx;
    {
        std::lock_guard lock(m_mutex);
        ctx = m_matrix;
        // The active room is recorded even when no sync runs. Without a sync, or when the room is
        // being cleared, there is nothing to fetch, so the call is answered at once.
        if (call.id == kSetActiveRoom) {
            Reader r(request);
            m_activeRoom = r.optStr();
            if (!ctx || !m_activeRoom) {
                Runtime::post(port, valueFrame());
                return true;
            }
        }
    }
    if (!ctx) {
        // With a scripted sync a missing context is no error; the call is passed back instead.
        if (m_scriptedSync)
            return false;
        Runtime::post(port, errorFrame(std::string("not_syncing: ") + call.name
                                       + " needs a running sync; call startSync first"));
        return true;
    }
    switch (call.id) {
    case kSendMessage:
        // The task holds its own copy of the request, which is only borrowed here, and a share of
        // the context, so both last until it runs.
        m_network.post({}, [this, ctx, port, request] { matrixSend(ctx, port, request); });
        break;
    case kSendReaction:
        m_network.post({}, [this, ctx, port, request] { matrixReaction(ctx, port, request); });
        break;
    case kRedactEvent:
        m_network.post({}, [this, ctx, port, request] { matrixRedact(ctx, port, request); });
        break;
    case kSetReadMarker:
        m_network.post({}, [this, ctx, port, request] { matrixReadMarker(ctx, port, request); });
        break;
    case kSetActiveRoom: {
        Reader r(request);
        // The value is present here, because an empty room has already been answered under the
        // lock.
        const auto roomId = *r.optStr();
        // Answered before the history is fetched, so opening a room does not wait for the
        // homeserver, and a failed fetch is not reported to the caller.
        Runtime::post(port, valueFrame());
        m_network.post({}, [this, ctx, roomId] { matrixBackPage(ctx, roomId); });
        break;
    }
    default:
        return false;
    }
    return true;
}

// Works like e2eeLock but returns a lock that owns nothing when a stop begins, so callers must
// test owns_lock() before they touch shared state.
std::unique_lock<std::mutex> Core::networkLock()
{
    // A stop holds the lock while it waits for the network thread: give way to it.
    std::unique_lock lock(m_mutex, std::defer_lock);
    while (!lock.try_lock()) {
        if (m_cancelNetwork)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lock;
}

// An empty result can also mean that the core is stopping, not just that nothing was found.
std::optional<std::string> Core::networkRead(const char* sql, const std::string& arg)
{
    auto lock = networkLock();
    if (!lock.owns_lock())
        return std::nullopt;
    return selectText(m_db.app, sql, arg);
}

// Writes one change from the network thread and tells of it. Returns an empty string on success,
// "stopped" when a stop came first, or the error's text. The write turn is taken before m_mutex,
// as in startE2ee.
std::string Core::writeOwn(const SyncChange& change)
{
    auto ticket = m_turns.acquireBlocking(WriteTurnQueue::Owner::Core, m_cancelNetwork);
    if (!ticket)
        return "stopped";
    std::string failure;
    {
        auto lock = networkLock();
        if (!lock.owns_lock()) {
            m_turns.release(*ticket);
            return "stopped";
        }
        try {
            if (!m_started)
                throw std::runtime_error("the core has been shut down");
            // A failure is kept as text instead of leaving the function, so the turn is released
            // below in both cases.
            m_rows->write(change, m_db);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        m_turns.release(*ticket);
        // Only a change that was written is announced, and still under the lock, which guards
        // m_sync.
        if (failure.empty() && m_sync)
            m_sync->announce(change.updates);
    }
    return failure;
}

// The order matters: the flag ends polling and retry waits, the context's cancel reaches its HTTP
// client, and the wake reaches a writer waiting for its turn. Only then can the network thread be
// waited for without hanging on one of them.
void Core::stopNetwork()
{
    m_cancelNetwork = true;
    if (m_matrix)
        m_matrix->cancel();
    m_turns.wake();
    m_network.stop();
    m_cancelNetwork = false;
    // Its mapper reads through the connections that are about to close.
    m_matrix.reset();
}

// A new message is stored as a local echo, the caller gets the transaction id, and only then does
// the request go out. A later failure is therefore seen in the stored row, not on the port. An
// edit is answered after the homeserver has replied.
void Core::matrixSend(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request)
{
    SendArgs args;
    try {
        Reader r(request);
        args = readSendArgs(r);
    } catch (const std::exception& e) {
        Runtime::post(port, panicFrame(std::string("sendMessage: ") + e.what()));
        return;
    }
    const auto txnId = args.existingTxnId ? *args.existingTxnId : newTxnId();
    const json content = messageContent(args);
    const std::string type = args.kind == "sticker" ? "m.sticker" : "m.room.message";
    try {
        auto& http = ctx->http();
        if (args.editOf) {
            // An edit has no echo of its own: the original changes once the homeserver has it.
            const auto body = editContent(content, *args.editOf);
            const auto answer = putIdempotent(http, sendPath(args.roomId, type, txnId), body, m_cancelNetwork);
            SyncChange change;
            // The edit is stored as if it had come through sync, with the transaction id standing
            // in when the answer has no event id.
            json event = {{"type", type},
                          {"event_id", answer.value("event_id", txnId)},
                          {"sender", ctx->params.userId},
                          {"origin_server_ts", nowMs()},
                          {"content", body}};
            ctx->rows.timelineEvent(change.rows, args.roomId, event, nowMs());
            change.updates = {updates::event(args.roomId, *args.editOf), updates::rooms({args.roomId})};
            writeOwn(change);
            Runtime::post(port, stringFrame(txnId));
            return;
        }
        // Guards a repeated call with an existing id: without it, a message already sent would get
        // a fresh echo and go out again.
        const auto status = networkRead("SELECT send_status FROM chat_events WHERE transaction_id = ?1 LIMIT 1", txnId);
        if (status && (*status == "sent" || *status == "delivered" || *status == "bridging")) {
            // Sent already: a repeated call changes nothing.
            Runtime::post(port, stringFrame(txnId));
            return;
        }
        SyncChange echo;
        ctx->rows.echo(echo.rows, args.roomId, txnId, type, content, nowMs());
        echo.updates = {updates::rooms({args.roomId}), updates::event(args.roomId, txnId)};
        // The echo must be stored before the id is handed out, so that the caller can find the
        // row. If that fails, nothing is sent.
        if (auto failure = writeOwn(echo); !failure.empty()) {
            Runtime::post(port, errorFrame("send_failed: could not write the local echo: " + failure));
            return;
        }
        Runtime::post(port, stringFrame(txnId));
    } catch (const std::exception& e) {
        Runtime::post(port, errorFrame(std::string("send_failed: ") + e.what()));
        return;
    }
    SyncChange outcome;
    try {
        const auto answer = putIdempotent(ctx->http(), sendPath(args.roomId, type, txnId), content, m_cancelNetwork);
        const auto eventId = answer.value("event_id", std::string());
        // An answer without an event id counts as a failure, since the echo could not be tied to
        // an event.
        if (eventId.empty())
            throw MatrixError(200, "M_BAD_JSON", "the homeserver answered no event id");
        ctx->rows.accepted(outcome.rows, args.roomId, txnId, eventId);
        outcome.updates = {updates::event(args.roomId, eventId), updates::rooms({args.roomId})};
    } catch (const std::exception& e) {
        // A send cut short by a stop is not marked as failed, as its outcome is unknown; the row
        // keeps the state the echo gave it.
        if (m_cancelNetwork)
            return;
        ctx->rows.sendFailed(outcome.rows, txnId, e.what());
        outcome.updates = {updates::event(args.roomId, txnId), updates::rooms({args.roomId})};
    }
    writeOwn(outcome);
}

// Shows the reaction through a local echo first, but unlike matrixSend it answers the port only
// when the homeserver has replied, with the event id. On failure the echo is passed to
// reactionFailed and the caller gets an error.
void Core::matrixReaction(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request)
{
    Reader r(request);
    const auto roomId = r.str();
    const auto target = r.str();
    const auto key = r.str();
    const auto txnId = newTxnId();
    SyncChange echo;
    ctx->rows.reactionEcho(echo.rows, roomId, txnId, target, key, nowMs());
    echo.updates = {updates::event(roomId, target)};
    writeOwn(echo);
    SyncChange outcome;
    // Set before the try so that success and failure both refresh the event reacted to.
    outcome.updates = {updates::event(roomId, target)};
    try {
        const json content = {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}};
        const auto answer = putIdempotent(ctx->http(), sendPath(roomId, "m.reaction", txnId), content, m_cancelNetwork);
        const auto eventId = answer.value("event_id", std::string());
        if (eventId.empty())
            throw MatrixError(200, "M_BAD_JSON", "the homeserver answered no event id");
        ctx->rows.reactionAccepted(outcome.rows, txnId, eventId);
        writeOwn(outcome);
        Runtime::post(port, stringFrame(eventId));
    } catch (const std::exception& e) {
        ctx->rows.reactionFailed(outcome.rows, txnId);
        writeOwn(outcome);
        Runtime::post(port, errorFrame(std::string("send_failed: ") + e.what()));
    }
}

// There is no echo here: the stored event changes only after the homeserver has accepted the
// redaction, so a refusal leaves nothing to undo. The empty body means that no reason is given.
void Core::matrixRedact(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request)
{
    Reader r(request);
    const auto roomId = r.str();
    const auto eventId = r.str();
    const auto txnId = newTxnId();
    try {
        const auto answer = putIdempotent(ctx->http(),
                                          "/_matrix/client/v3/rooms/" + MatrixHttp::segment(roomId) + "/redact/"
                                              + MatrixHttp::segment(eventId) + "/" + MatrixHttp::segment(txnId),
                                          json::object(), m_cancelNetwork);
        (void)answer;
        SyncChange change;
        // The homeserver took it, so this user may redact the event.
        ctx->rows.redacted(change.rows, roomId, eventId);
        change.updates = {updates::event(roomId, eventId), updates::rooms({roomId})};
        writeOwn(change);
        Runtime::post(port, valueFrame());
    } catch (const std::exception& e) {
        Runtime::post(port, errorFrame(std::string("redact_failed: ") + e.what()));
    }
}

// Moves the marker on the homeserver first and in the database second. The request is made once,
// without the retries that putIdempotent gives the sends.
void Core::matrixReadMarker(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request)
{
    Reader r(request);
    const auto roomId = r.str();
    const auto eventId = r.str();
    const bool isPublic = r.boolean();
    try {
        // The fully-read marker and the receipt move together. When isPublic is false the receipt
        // is m.read.private, which other users are not shown.
        const json body = {{"m.fully_read", eventId}, {isPublic ? "m.read" : "m.read.private", eventId}};
        ctx->http().post("/_matrix/client/v3/rooms/" + MatrixHttp::segment(roomId) + "/read_markers", body);
        SyncChange change;
        ctx->rows.readUpTo(change.rows, roomId, eventId);
        change.updates = {updates::rooms({roomId})};
        writeOwn(change);
        Runtime::post(port, valueFrame());
    } catch (const std::exception& e) {
        Runtime::post(port, errorFrame(std::string("read_marker_failed: ") + e.what()));
    }
}

// Fills one gap in the room's history by a page of up to 50 events. It has no port, so its result
// shows only through the announced change.
void Core::matrixBackPage(const std::shared_ptr<MatrixContext>& ctx, const std::string& roomId)
{
    // Takes the gap with the newest timestamp first; one without a timestamp counts as 0 and so
    // comes last.
    const auto from = networkRead("SELECT from_token FROM chat_gap_infos WHERE room_id = ?1 AND direction = 'b' "
                                  "ORDER BY COALESCE(oldest_timestamp, 0) DESC LIMIT 1",
                                  roomId);
    if (!from)
        return;
    try {
        const json filter = {{"lazy_load_members", true}};
        const auto page = ctx->http().get("/_matrix/client/v3/rooms/" + MatrixHttp::segment(roomId) + "/messages",
                                          {{"dir", "b"}, {"from", *from}, {"limit", "50"}, {"filter", filter.dump()}});
        writeOwn(ctx->rows.messagesPage(roomId, *from, page, nowMs()));
    } catch (const std::exception&) {
        // The gap stays; the next time the room opens tries again.
    }
}

} // namespace varnel
