/*
 * Keeps the homeserver's data in one SQLite database over a single connection, turning rows into
 * structs or JSON and back. A counter, the stream position, orders what syncs follow: a caller
 * takes a number from nextPosition, passes it along with the data it stores, and readers ask for
 * what lies after a position. Events sit in one table, while room state and memberships point at
 * the event that last set them. Changes that must land together go inside a Write, which nests; a
 * failure in one undoes the whole transaction. There is no mutex here, so callers have to take
 * turns.
 */
#include "testing/homeserver/HomeserverStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace pellum::homeserver {

namespace {

// Runs at every open, so each statement must do no harm to a filled database: tables are made only
// when absent, and the counter row is inserted only once, which keeps the position across
// restarts. An existing table is left as it is, so a column added here does not reach older
// database files. The CHECK on id holds the counter to a single row.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS stream_position (id INTEGER PRIMARY KEY CHECK (id = 1), position INTEGER NOT NULL);
INSERT OR IGNORE INTO stream_position (id, position) VALUES (1, 0);
CREATE TABLE IF NOT EXISTS users (user_id TEXT PRIMARY KEY, password_hash TEXT, displayname TEXT, avatar_url TEXT,
  created_ts INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS devices (user_id TEXT NOT NULL, device_id TEXT NOT NULL, display_name TEXT,
  PRIMARY KEY (user_id, device_id));
CREATE TABLE IF NOT EXISTS access_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, device_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rooms (room_id TEXT PRIMARY KEY, creator TEXT NOT NULL, room_version TEXT NOT NULL,
  created_ts INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS events (stream INTEGER PRIMARY KEY, event_id TEXT NOT NULL UNIQUE, room_id TEXT NOT NULL,
  sender TEXT NOT NULL, type TEXT NOT NULL, state_key TEXT, content TEXT NOT NULL, prev_content TEXT,
  origin_ts INTEGER NOT NULL, relates_to TEXT, rel_type TEXT, redacted_because TEXT, txn_device TEXT, txn_id TEXT);
CREATE INDEX IF NOT EXISTS events_by_room ON events (room_id, stream);
CREATE INDEX IF NOT EXISTS events_by_relation ON events (relates_to);
CREATE TABLE IF NOT EXISTS room_state (room_id TEXT NOT NULL, type TEXT NOT NULL, state_key TEXT NOT NULL,
  event_stream INTEGER NOT NULL, PRIMARY KEY (room_id, type, state_key));
CREATE TABLE IF NOT EXISTS memberships (room_id TEXT NOT NULL, user_id TEXT NOT NULL, membership TEXT NOT NULL,
  event_stream INTEGER NOT NULL, forgotten INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (room_id, user_id));
CREATE INDEX IF NOT EXISTS memberships_by_user ON memberships (user_id);
CREATE TABLE IF NOT EXISTS receipts (room_id TEXT NOT NULL, user_id TEXT NOT NULL, receipt_type TEXT NOT NULL,
  thread_id TEXT NOT NULL, event_id TEXT NOT NULL, ts INTEGER NOT NULL, stream INTEGER NOT NULL,
  PRIMARY KEY (room_id, user_id, receipt_type, thread_id));
CREATE TABLE IF NOT EXISTS account_data (user_id TEXT NOT NULL, room_id TEXT NOT NULL, type TEXT NOT NULL,
  content TEXT NOT NULL, stream INTEGER NOT NULL, PRIMARY KEY (user_id, room_id, type));
CREATE TABLE IF NOT EXISTS to_device (stream INTEGER NOT NULL, user_id TEXT NOT NULL, device_id TEXT NOT NULL,
  sender TEXT NOT NULL, type TEXT NOT NULL, content TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS to_device_by_device ON to_device (user_id, device_id, stream);
CREATE TABLE IF NOT EXISTS device_keys (user_id TEXT NOT NULL, device_id TEXT NOT NULL, keys TEXT NOT NULL,
  stream INTEGER NOT NULL, PRIMARY KEY (user_id, device_id));
CREATE TABLE IF NOT EXISTS one_time_keys (user_id TEXT NOT NULL, device_id TEXT NOT NULL, key_id TEXT NOT NULL,
  algorithm TEXT NOT NULL, key_json TEXT NOT NULL, PRIMARY KEY (user_id, device_id, key_id));
CREATE TABLE IF NOT EXISTS fallback_keys (user_id TEXT NOT NULL, device_id TEXT NOT NULL, algorithm TEXT NOT NULL,
  key_id TEXT NOT NULL, key_json TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, device_id, algorithm));
CREATE TABLE IF NOT EXISTS device_list_changes (stream INTEGER NOT NULL, user_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS key_backups (version INTEGER PRIMARY KEY, user_id TEXT NOT NULL, algorithm TEXT NOT NULL,
  auth_data TEXT NOT NULL, etag INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS backup_keys (user_id TEXT NOT NULL, version INTEGER NOT NULL, room_id TEXT NOT NULL,
  session_id TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY (user_id, version, room_id, session_id));
CREATE TABLE IF NOT EXISTS media (media_id TEXT PRIMARY KEY, uploader TEXT NOT NULL, content_type TEXT NOT NULL,
  filename TEXT NOT NULL, bytes BLOB NOT NULL, created_ts INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS txns (user_id TEXT NOT NULL, device_id TEXT NOT NULL, scope TEXT NOT NULL,
  txn_id TEXT NOT NULL, result TEXT NOT NULL, PRIMARY KEY (user_id, device_id, scope, txn_id));
CREATE TABLE IF NOT EXISTS filters (filter_id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, definition TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS cross_signing_keys (user_id TEXT NOT NULL, usage TEXT NOT NULL, key_json TEXT NOT NULL,
  PRIMARY KEY (user_id, usage));
)SQL";

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// SQL NULL becomes JSON null; other text must be valid JSON, or the parse throws.
Json parsed(const SQLite::Column& column)
{
    if (column.isNull())
        return nullptr;
    return Json::parse(column.getString());
}

// Keeps NULL apart from empty text. For state_key the difference matters: an empty key is a state
// event such as a room name, NULL is a message.
std::optional<std::string> textOrNone(const SQLite::Column& column)
{
    if (column.isNull())
        return std::nullopt;
    return column.getString();
}

// The order here is the contract with eventTextFrom, which reads the columns by index. Add new
// columns at the end and change both together.
const char* const kEventColumns = "stream, event_id, room_id, sender, type, state_key, content, prev_content, origin_ts, "
                                  "redacted_because, txn_device, txn_id";

// Folding NULL into empty text loses nothing for the JSON columns, since serialized JSON is at
// least one character long.
std::string textOrEmpty(const SQLite::Column& column)
{
    return column.isNull() ? std::string() : column.getString();
}

// Copies the row without parsing its JSON, for readers that pass the content on as text. The
// transaction columns need no null test because insertEvent binds them for every event, with empty
// text when there is no transaction.
StoredEventText eventTextFrom(SQLite::Statement& q)
{
    StoredEventText e;
    e.stream = q.getColumn(0).getInt64();
    e.eventId = q.getColumn(1).getString();
    e.roomId = q.getColumn(2).getString();
    e.sender = q.getColumn(3).getString();
    e.type = q.getColumn(4).getString();
    e.stateKey = textOrNone(q.getColumn(5));
    e.content = q.getColumn(6).getString();
    e.prevContent = textOrEmpty(q.getColumn(7));
    e.originTs = q.getColumn(8).getInt64();
    e.redactedBecause = textOrEmpty(q.getColumn(9));
    e.txnDevice = q.getColumn(10).getString();
    e.txnId = q.getColumn(11).getString();
    return e;
}

Json parsedOrNull(const std::string& text)
{
    return text.empty() ? Json() : Json::parse(text);
}

//! The row read once, as text, then its JSON parts decoded.
StoredEvent eventFrom(SQLite::Statement& q)
{
    StoredEventText text = eventTextFrom(q);
    StoredEvent e;
    e.stream = text.stream;
    e.eventId = std::move(text.eventId);
    e.roomId = std::move(text.roomId);
    e.sender = std::move(text.sender);
    e.type = std::move(text.type);
    e.stateKey = std::move(text.stateKey);
    // The content column is NOT NULL and is parsed directly. The other two JSON parts may be empty
    // text, which has to become JSON null because the parser would throw on it.
    e.content = Json::parse(text.content);
    e.prevContent = parsedOrNull(text.prevContent);
    e.originTs = text.originTs;
    e.redactedBecause = parsedOrNull(text.redactedBecause);
    e.txnDevice = std::move(text.txnDevice);
    e.txnId = std::move(text.txnId);
    return e;
}

// Row picks the cost: StoredEvent parses the JSON of every row, StoredEventText leaves it as
// stored.
template <typename Row = StoredEvent>
std::vector<Row> eventsOf(SQLite::Statement& q)
{
    std::vector<Row> out;
    while (q.executeStep()) {
        if constexpr (std::is_same_v<Row, StoredEvent>)
            out.push_back(eventFrom(q));
        else
            out.push_back(eventTextFrom(q));
    }
    return out;
}

// The lower bound is exclusive and the upper inclusive, so ranges join without overlap: after 10
// up to 12 gives 11 and 12, and the next read starts after 12. The order also decides which rows
// survive the limit: ascending keeps the oldest of the range, descending the newest.
std::string roomEventsSql(bool ascending)
{
    return std::string("SELECT ") + kEventColumns
           + " FROM events WHERE room_id = ? AND stream > ? AND stream <= ? ORDER BY stream "
           + (ascending ? "ASC" : "DESC") + " LIMIT ?";
}

// Finds current state only, as room_state holds one position for each type and state key. A topic
// set at 5 and again at 9 yields just the event at 9, and nothing when asked for changes after 9.
std::string stateSql()
{
    return std::string("SELECT ") + kEventColumns
           + " FROM events WHERE stream IN (SELECT event_stream FROM room_state "
             "WHERE room_id = ? AND event_stream > ?) ORDER BY stream";
}

// Binds the arguments to parameters 1, 2, 3 and so on. The comma fold runs left to right, so the
// argument order must match the question marks in the SQL.
template <typename... Args>
void bindAll(SQLite::Statement& q, const Args&... args)
{
    int i = 0;
    (q.bind(++i, args), ...);
}

// For statements that give no rows: exec throws when a row comes back, so SQL with RETURNING has
// to be stepped instead, as nextPosition and claimKey do.
template <typename... Args>
void run(SQLite::Database& db, const char* sql, const Args&... args)
{
    SQLite::Statement q(db, sql);
    bindAll(q, args...);
    q.exec();
}

} // namespace

// The reverse of eventFrom: JSON parts are serialized compactly, and a null previous content or
// redaction becomes empty text, the same form a row read from the database has.
StoredEventText textOf(const StoredEvent& event)
{
    StoredEventText text;
    text.stream = event.stream;
    text.eventId = event.eventId;
    text.roomId = event.roomId;
    text.sender = event.sender;
    text.type = event.type;
    text.stateKey = event.stateKey;
    text.content = event.content.dump();
    text.prevContent = event.prevContent.is_null() ? std::string() : event.prevContent.dump();
    text.originTs = event.originTs;
    text.redactedBecause = event.redactedBecause.is_null() ? std::string() : event.redactedBecause.dump();
    text.txnDevice = event.txnDevice;
    text.txnId = event.txnId;
    return text;
}

HomeserverStore::HomeserverStore(const std::filesystem::path& file)
{
    // A memory database belongs to its connection, so its content is gone once this store is
    // destroyed.
    const std::string name = file.empty() ? std::string(":memory:") : file.string();
    m_db = std::make_unique<SQLite::Database>(name, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // WAL with full syncs: a write that was answered survives a kill of the process.
    m_db->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
    m_db->exec(kSchema);
}

HomeserverStore::~HomeserverStore() = default;

HomeserverStore::Write::Write(HomeserverStore& store) : m_store(store)
{
    // Only the outermost Write opens a transaction; nested ones just raise the depth, as SQLite
    // refuses a BEGIN within a transaction. IMMEDIATE takes the write lock at the start instead of
    // at the first change.
    if (m_store.m_writeDepth++ == 0) {
        m_store.m_writeFailed = false;
        m_store.m_db->exec("BEGIN IMMEDIATE");
    }
}

HomeserverStore::Write::~Write()
{
    // Leaving without commit, as an exception does, marks the shared transaction as failed. An
    // inner Write only sets the mark; the rollback waits for the outermost one, so changes made
    // before and after the inner failure go together. Errors from ROLLBACK are swallowed because a
    // destructor must not throw.
    if (!m_done)
        m_store.m_writeFailed = true;
    if (--m_store.m_writeDepth == 0 && m_store.m_writeFailed) {
        try {
            m_store.m_db->exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void HomeserverStore::Write::commit()
{
    // An inner commit only records that its part is done. With an outer and an inner Write the
    // depth is 2 at the inner commit, so nothing is sent; at the outer commit it is 1 again and
    // COMMIT runs. If an inner Write failed, COMMIT is skipped and the outer destructor rolls
    // back.
    m_done = true;
    if (m_store.m_writeDepth == 1 && !m_store.m_writeFailed)
        m_store.m_db->exec("COMMIT");
}

std::int64_t HomeserverStore::position()
{
    return m_db->execAndGet("SELECT position FROM stream_position WHERE id = 1").getInt64();
}

// Raises the counter and reads it in one statement; a new database answers 1 first. Call it in the
// same Write as the rows that use the number: a rollback then takes back both, and no sync sees a
// position whose data is not there yet.
std::int64_t HomeserverStore::nextPosition()
{
    SQLite::Statement q(*m_db, "UPDATE stream_position SET position = position + 1 WHERE id = 1 RETURNING position");
    q.executeStep();
    return q.getColumn(0).getInt64();
}

bool HomeserverStore::userExists(const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT 1 FROM users WHERE user_id = ?");
    q.bind(1, userId);
    return q.executeStep();
}

void HomeserverStore::insertUser(const std::string& userId, const std::string& passwordHash, const std::string& displayname)
{
    SQLite::Statement q(*m_db, "INSERT INTO users (user_id, password_hash, displayname, created_ts) VALUES (?, ?, ?, ?)");
    q.bind(1, userId);
    // An account without a password is stored with NULL, so that passwordHash answers nothing for
    // it rather than an empty hash. The avatar is left out and starts as NULL. Inserting an
    // existing user breaks the primary key and throws.
    if (passwordHash.empty())
        q.bind(2);
    else
        q.bind(2, passwordHash);
    q.bind(3, displayname);
    q.bind(4, static_cast<std::int64_t>(nowMs()));
    q.exec();
}

// Answers nothing both for an unknown user and for one without a password; use userExists to tell
// them apart.
std::optional<std::string> HomeserverStore::passwordHash(const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT password_hash FROM users WHERE user_id = ?");
    q.bind(1, userId);
    if (!q.executeStep())
        return std::nullopt;
    return textOrNone(q.getColumn(0));
}

// An unknown user gives JSON null, a known user without fields gives an empty object, so callers
// can tell the two apart.
Json HomeserverStore::profile(const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT displayname, avatar_url FROM users WHERE user_id = ?");
    q.bind(1, userId);
    if (!q.executeStep())
        return nullptr;
    Json p = Json::object();
    if (!q.getColumn(0).isNull())
        p["displayname"] = q.getColumn(0).getString();
    if (!q.getColumn(1).isNull())
        p["avatar_url"] = q.getColumn(1).getString();
    return p;
}

void HomeserverStore::setProfileField(const std::string& userId, const std::string& field, const Json& value)
{
    // The column names are fixed here, never taken from input.
    const char* sql = field == "avatar_url" ? "UPDATE users SET avatar_url = ? WHERE user_id = ?"
                                            : "UPDATE users SET displayname = ? WHERE user_id = ?";
    SQLite::Statement q(*m_db, sql);
    // A value that is not a string, JSON null included, clears the column. The field must be
    // checked by the caller, since any name other than avatar_url lands in displayname. An unknown
    // user changes no row and raises no error.
    if (value.is_string())
        q.bind(1, value.get<std::string>());
    else
        q.bind(1);
    q.bind(2, userId);
    q.exec();
}

// A repeated login on the same device updates its name in place and leaves the device's keys and
// waiting messages alone.
void HomeserverStore::upsertDevice(const std::string& userId, const std::string& deviceId, const std::string& displayName)
{
    run(*m_db,
        "INSERT INTO devices (user_id, device_id, display_name) VALUES (?, ?, ?) "
        "ON CONFLICT (user_id, device_id) DO UPDATE SET display_name = excluded.display_name",
        userId, deviceId, displayName);
}

// No foreign key ties these tables together, so each one is cleared by hand; a new table of
// per-device data needs its own line here. The five deletes are separate statements, which only an
// enclosing Write makes all or nothing. Access tokens are not touched and have their own delete
// calls.
void HomeserverStore::deleteDevice(const std::string& userId, const std::string& deviceId)
{
    run(*m_db, "DELETE FROM devices WHERE user_id = ? AND device_id = ?", userId, deviceId);
    run(*m_db, "DELETE FROM device_keys WHERE user_id = ? AND device_id = ?", userId, deviceId);
    run(*m_db, "DELETE FROM one_time_keys WHERE user_id = ? AND device_id = ?", userId, deviceId);
    run(*m_db, "DELETE FROM fallback_keys WHERE user_id = ? AND device_id = ?", userId, deviceId);
    run(*m_db, "DELETE FROM to_device WHERE user_id = ? AND device_id = ?", userId, deviceId);
}

std::vector<DeviceRow> HomeserverStore::devices(const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT device_id, display_name FROM devices WHERE user_id = ? ORDER BY device_id");
    q.bind(1, userId);
    std::vector<DeviceRow> out;
    while (q.executeStep())
        out.push_back({userId, q.getColumn(0).getString(), q.getColumn(1).getString()});
    return out;
}

// The value goes into token_hash exactly as passed. tokenOwner and deleteToken compare it the same
// way, so all three calls need the same form of the token.
void HomeserverStore::insertToken(const std::string& token, const std::string& userId, const std::string& deviceId)
{
    run(*m_db, "INSERT INTO access_tokens (token_hash, user_id, device_id) VALUES (?, ?, ?)", token, userId, deviceId);
}

std::optional<std::pair<std::string, std::string>> HomeserverStore::tokenOwner(const std::string& token)
{
    SQLite::Statement q(*m_db, "SELECT user_id, device_id FROM access_tokens WHERE token_hash = ?");
    q.bind(1, token);
    if (!q.executeStep())
        return std::nullopt;
    return std::make_pair(q.getColumn(0).getString(), q.getColumn(1).getString());
}

void HomeserverStore::deleteToken(const std::string& token)
{
    run(*m_db, "DELETE FROM access_tokens WHERE token_hash = ?", token);
}

void HomeserverStore::deleteTokensOf(const std::string& userId)
{
    run(*m_db, "DELETE FROM access_tokens WHERE user_id = ?", userId);
}

void HomeserverStore::insertRoom(const std::string& roomId, const std::string& creator, const std::string& version)
{
    run(*m_db, "INSERT INTO rooms (room_id, creator, room_version, created_ts) VALUES (?, ?, ?, ?)", roomId, creator,
        version, static_cast<std::int64_t>(nowMs()));
}

bool HomeserverStore::roomExists(const std::string& roomId)
{
    SQLite::Statement q(*m_db, "SELECT 1 FROM rooms WHERE room_id = ?");
    q.bind(1, roomId);
    return q.executeStep();
}

// The event must already carry its stream position, which is the primary key: a reused position or
// event id throws. This adds the event row alone; setState and setMembership are separate calls.
// The relation is copied out of the content into two indexed or filterable columns so that
// relations and countUnread need not parse JSON.
void HomeserverStore::insertEvent(const StoredEvent& e)
{
    SQLite::Statement q(*m_db, "INSERT INTO events (stream, event_id, room_id, sender, type, state_key, content, "
                               "prev_content, origin_ts, relates_to, rel_type, txn_device, txn_id) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindAll(q, e.stream, e.eventId, e.roomId, e.sender, e.type);
    // A bind with no value stores NULL, which marks the event as a message; an empty state key
    // must stay empty text.
    if (e.stateKey)
        q.bind(6, *e.stateKey);
    else
        q.bind(6);
    q.bind(7, e.content.dump());
    if (e.prevContent.is_null())
        q.bind(8);
    else
        q.bind(8, e.prevContent.dump());
    q.bind(9, e.originTs);
    // A relation naming event $a with rel_type m.thread fills the columns with $a and m.thread,
    // even when it also holds a reply. A plain reply to $a gives $a and m.in_reply_to. Without a
    // usable relation, parameters 10 and 11 stay unbound, which SQLite treats as NULL.
    const Json relation = e.content.is_object() ? e.content.value("m.relates_to", Json()) : Json();
    if (relation.is_object() && relation.contains("event_id") && relation["event_id"].is_string()) {
        q.bind(10, relation["event_id"].get<std::string>());
        q.bind(11, relation.value("rel_type", std::string()));
    } else if (relation.is_object() && relation.contains("m.in_reply_to")) {
        // A plain reply is no relation of its own kind, but it is still findable.
        const Json& inReplyTo = relation["m.in_reply_to"];
        if (inReplyTo.is_object() && inReplyTo.contains("event_id") && inReplyTo["event_id"].is_string())
            q.bind(10, inReplyTo["event_id"].get<std::string>());
        q.bind(11, std::string("m.in_reply_to"));
    }
    q.bind(12, e.txnDevice);
    q.bind(13, e.txnId);
    q.exec();
}

std::optional<StoredEvent> HomeserverStore::event(const std::string& eventId)
{
    SQLite::Statement q(*m_db, std::string("SELECT ") + kEventColumns + " FROM events WHERE event_id = ?");
    q.bind(1, eventId);
    if (!q.executeStep())
        return std::nullopt;
    return eventFrom(q);
}

std::optional<StoredEvent> HomeserverStore::eventAt(std::int64_t stream)
{
    SQLite::Statement q(*m_db, std::string("SELECT ") + kEventColumns + " FROM events WHERE stream = ?");
    q.bind(1, stream);
    if (!q.executeStep())
        return std::nullopt;
    return eventFrom(q);
}

// The stripped content replaces the original, which is then gone from the table. The event keeps
// its position and its relation columns, and room_state still points at it, so a redacted state
// event remains the current state with what content is left.
void HomeserverStore::redact(const std::string& eventId, const Json& strippedContent, const Json& redactedBecause)
{
    run(*m_db, "UPDATE events SET content = ?, redacted_because = ? WHERE event_id = ?", strippedContent.dump(),
        redactedBecause.dump(), eventId);
}

std::vector<StoredEvent> HomeserverStore::roomEvents(const std::string& roomId, std::int64_t after, std::int64_t upTo,
                                                     std::size_t limit, bool ascending)
{
    SQLite::Statement q(*m_db, roomEventsSql(ascending));
    // The limit is bound as a signed number. A size_t too large for it turns negative, and SQLite
    // takes a negative limit as no limit.
    bindAll(q, roomId, after, upTo, static_cast<std::int64_t>(limit));
    return eventsOf(q);
}

// Selects the same rows as roomEvents but leaves their JSON as text, which saves a parse and a
// dump when the content is only copied into an answer.
std::vector<StoredEventText> HomeserverStore::roomEventTexts(const std::string& roomId, std::int64_t after,
                                                             std::int64_t upTo, std::size_t limit, bool ascending)
{
    SQLite::Statement q(*m_db, roomEventsSql(ascending));
    bindAll(q, roomId, after, upTo, static_cast<std::int64_t>(limit));
    return eventsOf<StoredEventText>(q);
}

// Answers the events that relate to the given one, newest first. Plain replies are filtered out,
// since insertEvent records them in the same column under m.in_reply_to. An empty relType or
// eventType matches everything.
std::vector<StoredEvent> HomeserverStore::relations(const std::string& roomId, const std::string& eventId,
                                                    const std::string& relType, const std::string& eventType)
{
    SQLite::Statement q(*m_db, std::string("SELECT ") + kEventColumns
                                   + " FROM events WHERE room_id = ? AND relates_to = ? AND rel_type != 'm.in_reply_to' "
                                     "AND (? = '' OR rel_type = ?) AND (? = '' OR type = ?) ORDER BY stream DESC");
    // Both filters are bound twice: once for the test against empty text and once for the
    // comparison itself.
    bindAll(q, roomId, eventId, relType, relType, eventType, eventType);
    return eventsOf(q);
}

// Counts the messages of others in the range after to upTo. State events, redacted events and
// edits don't count: of a message, its edit and a reaction, only the message does. The IS NULL
// test on rel_type is needed because comparing NULL with m.replace yields NULL, which would drop
// every message without a relation.
std::int64_t HomeserverStore::countUnread(const std::string& roomId, const std::string& userId, std::int64_t after,
                                          std::int64_t upTo)
{
    SQLite::Statement q(*m_db, "SELECT COUNT(*) FROM events WHERE room_id = ? AND stream > ? AND stream <= ? AND sender != ? "
                               "AND state_key IS NULL AND redacted_because IS NULL "
                               "AND type IN ('m.room.message', 'm.room.encrypted', 'm.sticker') "
                               "AND (rel_type IS NULL OR rel_type != 'm.replace')");
    bindAll(q, roomId, after, upTo, userId);
    q.executeStep();
    return q.getColumn(0).getInt64();
}

// Moves the pointer for this type and key to a new event. The older event keeps its row in events,
// so the room's history stays complete.
void HomeserverStore::setState(const std::string& roomId, const std::string& type, const std::string& stateKey,
                               std::int64_t stream)
{
    run(*m_db,
        "INSERT INTO room_state (room_id, type, state_key, event_stream) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (room_id, type, state_key) DO UPDATE SET event_stream = excluded.event_stream",
        roomId, type, stateKey, stream);
}

// When the room has no such state, the subquery is NULL, the comparison matches no row and the
// answer is empty.
std::optional<StoredEvent> HomeserverStore::stateEvent(const std::string& roomId, const std::string& type,
                                                       const std::string& stateKey)
{
    SQLite::Statement q(*m_db, std::string("SELECT ") + kEventColumns
                                   + " FROM events WHERE stream = (SELECT event_stream FROM room_state "
                                     "WHERE room_id = ? AND type = ? AND state_key = ?)");
    bindAll(q, roomId, type, stateKey);
    if (!q.executeStep())
        return std::nullopt;
    return eventFrom(q);
}

// Positions start at 1, so a changedAfter of 0 answers the full current state. Events come in the
// order they were sent, not by type.
std::vector<StoredEvent> HomeserverStore::state(const std::string& roomId, std::int64_t changedAfter)
{
    SQLite::Statement q(*m_db, stateSql());
    bindAll(q, roomId, changedAfter);
    return eventsOf(q);
}

std::vector<StoredEventText> HomeserverStore::stateTexts(const std::string& roomId, std::int64_t changedAfter)
{
    SQLite::Statement q(*m_db, stateSql());
    bindAll(q, roomId, changedAfter);
    return eventsOf<StoredEventText>(q);
}

// Holds one row for a user in a room, with the latest membership and the event that set it.
// Clearing forgotten on each change brings a forgotten room back when the user is invited or joins
// again.
void HomeserverStore::setMembership(const std::string& roomId, const std::string& userId, const std::string& membership,
                                    std::int64_t stream)
{
    run(*m_db,
        "INSERT INTO memberships (room_id, user_id, membership, event_stream, forgotten) VALUES (?, ?, ?, ?, 0) "
        "ON CONFLICT (room_id, user_id) DO UPDATE SET membership = excluded.membership, "
        "event_stream = excluded.event_stream, forgotten = 0",
        roomId, userId, membership, stream);
}

namespace {

// Expects the five columns in the order room, user, membership, position, forgotten; the three
// queries below repeat that order.
std::vector<Membership> membershipsFrom(SQLite::Statement& q)
{
    std::vector<Membership> out;
    while (q.executeStep())
        out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                       q.getColumn(3).getInt64(), q.getColumn(4).getInt() != 0});
    return out;
}

} // namespace

std::optional<Membership> HomeserverStore::membership(const std::string& roomId, const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT room_id, user_id, membership, event_stream, forgotten FROM memberships "
                               "WHERE room_id = ? AND user_id = ?");
    bindAll(q, roomId, userId);
    auto rows = membershipsFrom(q);
    // Room and user form the primary key, so there is one row at most, and none for a user who had
    // no membership in the room yet.
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// Includes rooms the user left, was invited to or banned from, and forgotten ones; callers filter
// by membership and flag themselves. The order is that of the latest membership change.
std::vector<Membership> HomeserverStore::membershipsOf(const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT room_id, user_id, membership, event_stream, forgotten FROM memberships "
                               "WHERE user_id = ? ORDER BY event_stream");
    q.bind(1, userId);
    return membershipsFrom(q);
}

std::vector<Membership> HomeserverStore::members(const std::string& roomId)
{
    SQLite::Statement q(*m_db, "SELECT room_id, user_id, membership, event_stream, forgotten FROM memberships "
                               "WHERE room_id = ? ORDER BY event_stream");
    q.bind(1, roomId);
    return membershipsFrom(q);
}

// Only sets a flag. The membership row stays, so the store still knows that the user left or was
// banned.
void HomeserverStore::forget(const std::string& roomId, const std::string& userId)
{
    run(*m_db, "UPDATE memberships SET forgotten = 1 WHERE room_id = ? AND user_id = ?", roomId, userId);
}

// Lists the users who share a joined room with this one. The join also matches the user's own row,
// so a user in at least one room is among the results: with alice and bob in one room and alice
// and carol in another, alice gets all three names, each once.
std::vector<std::string> HomeserverStore::roomPeers(const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT DISTINCT other.user_id FROM memberships mine JOIN memberships other "
                               "ON other.room_id = mine.room_id WHERE mine.user_id = ? AND mine.membership = 'join' "
                               "AND other.membership = 'join'");
    q.bind(1, userId);
    std::vector<std::string> out;
    while (q.executeStep())
        out.push_back(q.getColumn(0).getString());
    return out;
}

// Keeps the last receipt for a room, user, type and thread, and a new one replaces it even if it
// points at an older event. The stream argument is the position of the receipt itself, by which
// syncs notice it, not that of the event read.
void HomeserverStore::putReceipt(const std::string& roomId, const std::string& userId, const std::string& type,
                                 const std::string& threadId, const std::string& eventId, std::int64_t ts,
                                 std::int64_t stream)
{
    run(*m_db,
        "INSERT INTO receipts (room_id, user_id, receipt_type, thread_id, event_id, ts, stream) VALUES (?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (room_id, user_id, receipt_type, thread_id) DO UPDATE SET event_id = excluded.event_id, "
        "ts = excluded.ts, stream = excluded.stream",
        roomId, userId, type, threadId, eventId, ts, stream);
}

// Builds the content of a receipt event, nested by event id, receipt type and user. Private
// receipts are shown to the viewer who made them and to no one else.
Json HomeserverStore::receipts(const std::string& roomId, std::int64_t after, const std::string& viewer)
{
    SQLite::Statement q(*m_db, "SELECT user_id, receipt_type, thread_id, event_id, ts FROM receipts WHERE room_id = ? "
                               "AND stream > ? AND (receipt_type != 'm.read.private' OR user_id = ?) ORDER BY stream");
    bindAll(q, roomId, after, viewer);
    Json content = Json::object();
    while (q.executeStep()) {
        Json receipt = {{"ts", q.getColumn(4).getInt64()}};
        // Empty text stands for a receipt without a thread, and the thread_id key is then left out
        // of the answer.
        if (!q.getColumn(2).getString().empty())
            receipt["thread_id"] = q.getColumn(2).getString();
        content[q.getColumn(3).getString()][q.getColumn(1).getString()][q.getColumn(0).getString()] = receipt;
    }
    return content;
}

// Takes the furthest event read, by the event's own position: a public receipt on event 25 and a
// private one on event 30 give 30. Receipts on events the store does not have fall out of the
// join.
std::optional<std::int64_t> HomeserverStore::readUpTo(const std::string& roomId, const std::string& userId)
{
    SQLite::Statement q(*m_db, "SELECT MAX(e.stream) FROM receipts r JOIN events e ON e.event_id = r.event_id "
                               "WHERE r.room_id = ? AND r.user_id = ? AND r.receipt_type IN ('m.read', 'm.read.private')");
    bindAll(q, roomId, userId);
    // MAX over no rows still yields one row holding NULL, so the null test is what detects a user
    // without receipts.
    if (!q.executeStep() || q.getColumn(0).isNull())
        return std::nullopt;
    return q.getColumn(0).getInt64();
}

// A later value overwrites the earlier one and takes the new position, so a reader that is behind
// gets the current value once and not the steps in between.
void HomeserverStore::putAccountData(const std::string& userId, const std::string& roomId, const std::string& type,
                                     const Json& content, std::int64_t stream)
{
    run(*m_db,
        "INSERT INTO account_data (user_id, room_id, type, content, stream) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (user_id, room_id, type) DO UPDATE SET content = excluded.content, stream = excluded.stream",
        userId, roomId, type, content.dump(), stream);
}

// Nothing means the type was not set, which differs from a stored JSON null.
std::optional<Json> HomeserverStore::accountData(const std::string& userId, const std::string& roomId,
                                                 const std::string& type)
{
    SQLite::Statement q(*m_db, "SELECT content FROM account_data WHERE user_id = ? AND room_id = ? AND type = ?");
    bindAll(q, userId, roomId, type);
    if (!q.executeStep())
        return std::nullopt;
    return parsed(q.getColumn(0));
}

Json HomeserverStore::accountDataSince(const std::string& userId, const std::string& roomId, std::int64_t after)
{
    SQLite::Statement q(*m_db, "SELECT type, content FROM account_data WHERE user_id = ? AND room_id = ? AND stream > ? "
                               "ORDER BY stream");
    bindAll(q, userId, roomId, after);
    Json events = Json::array();
    while (q.executeStep())
        events.push_back({{"type", q.getColumn(0).getString()}, {"content", parsed(q.getColumn(1))}});
    return events;
}

// Messages may share a position, for example when one request addresses a device several times, as
// the table has no unique key. They wait here until dropToDeviceUpTo removes them.
void HomeserverStore::putToDevice(std::int64_t stream, const std::string& userId, const std::string& deviceId,
                                  const std::string& sender, const std::string& type, const Json& content)
{
    run(*m_db, "INSERT INTO to_device (stream, user_id, device_id, sender, type, content) VALUES (?, ?, ?, ?, ?, ?)",
        stream, userId, deviceId, sender, type, content.dump());
}

Json HomeserverStore::toDeviceSince(const std::string& userId, const std::string& deviceId, std::int64_t after,
                                    std::int64_t upTo)
{
    // The rowid breaks ties, so messages with the same position come out in the order they went
    // in.
    SQLite::Statement q(*m_db, "SELECT sender, type, content FROM to_device WHERE user_id = ? AND device_id = ? "
                               "AND stream > ? AND stream <= ? ORDER BY stream, rowid");
    bindAll(q, userId, deviceId, after, upTo);
    Json events = Json::array();
    while (q.executeStep())
        events.push_back({{"sender", q.getColumn(0).getString()},
                          {"type", q.getColumn(1).getString()},
                          {"content", parsed(q.getColumn(2))}});
    return events;
}

// Removes the messages up to and including a position, which fits the exclusive lower bound of
// toDeviceSince: after a drop up to 20, a read after 20 misses nothing. Pass only a position whose
// messages the device has received, since they can't be read again.
void HomeserverStore::dropToDeviceUpTo(const std::string& userId, const std::string& deviceId, std::int64_t upTo)
{
    // Every sync acknowledges; most have nothing to drop, and a read costs no disk write.
    SQLite::Statement any(*m_db, "SELECT 1 FROM to_device WHERE user_id = ? AND device_id = ? AND stream <= ? LIMIT 1");
    bindAll(any, userId, deviceId, upTo);
    if (!any.executeStep())
        return;
    run(*m_db, "DELETE FROM to_device WHERE user_id = ? AND device_id = ? AND stream <= ?", userId, deviceId, upTo);
}

void HomeserverStore::putDeviceKeys(const std::string& userId, const std::string& deviceId, const Json& keys,
                                    std::int64_t stream)
{
    run(*m_db,
        "INSERT INTO device_keys (user_id, device_id, keys, stream) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (user_id, device_id) DO UPDATE SET keys = excluded.keys, stream = excluded.stream",
        userId, deviceId, keys.dump(), stream);
}

// An empty deviceIds asks for all devices of the user. Devices without uploaded keys are absent
// from the result rather than present with null. The outer join keeps keys whose device row is
// missing.
Json HomeserverStore::deviceKeys(const std::string& userId, const std::vector<std::string>& deviceIds)
{
    SQLite::Statement q(*m_db, "SELECT k.device_id, k.keys, d.display_name FROM device_keys k LEFT JOIN devices d "
                               "ON d.user_id = k.user_id AND d.device_id = k.device_id WHERE k.user_id = ? "
                               "ORDER BY k.device_id");
    q.bind(1, userId);
    Json out = Json::object();
    while (q.executeStep()) {
        const std::string device = q.getColumn(0).getString();
        if (!deviceIds.empty() && std::find(deviceIds.begin(), deviceIds.end(), device) == deviceIds.end())
            continue;
        Json keys = parsed(q.getColumn(1));
        // The name is added to the returned copy under unsigned, outside what a key's signature
        // covers; the stored keys stay as uploaded.
        if (!q.getColumn(2).isNull() && keys.is_object())
            keys["unsigned"]["device_display_name"] = q.getColumn(2).getString();
        out[device] = keys;
    }
    return out;
}

// A user has one key for each usage; uploading again replaces it. No position is stored, so
// devices learn of the change only if the caller also notes a device list change.
void HomeserverStore::putCrossSigningKey(const std::string& userId, const std::string& usage, const Json& key)
{
    run(*m_db,
        "INSERT INTO cross_signing_keys (user_id, usage, key_json) VALUES (?, ?, ?) "
        "ON CONFLICT (user_id, usage) DO UPDATE SET key_json = excluded.key_json",
        userId, usage, key.dump());
}

std::optional<Json> HomeserverStore::crossSigningKey(const std::string& userId, const std::string& usage)
{
    SQLite::Statement q(*m_db, "SELECT key_json FROM cross_signing_keys WHERE user_id = ? AND usage = ?");
    q.bind(1, userId);
    q.bind(2, usage);
    if (!q.executeStep())
        return std::nullopt;
    return parsed(q.getColumn(0));
}

// Appends a row for each change, even for the same user; deviceListChangesSince folds repeats, so
// a user who changed at 11 and 14 is listed once in the range after 10 up to 20.
void HomeserverStore::noteDeviceListChange(std::int64_t stream, const std::string& userId)
{
    run(*m_db, "INSERT INTO device_list_changes (stream, user_id) VALUES (?, ?)", stream, userId);
}

std::vector<std::string> HomeserverStore::deviceListChangesSince(std::int64_t after, std::int64_t upTo)
{
    SQLite::Statement q(*m_db, "SELECT DISTINCT user_id FROM device_list_changes WHERE stream > ? AND stream <= ?");
    bindAll(q, after, upTo);
    std::vector<std::string> out;
    while (q.executeStep())
        out.push_back(q.getColumn(0).getString());
    return out;
}

namespace {

// The part before the colon: signed_curve25519:AAAB gives signed_curve25519. Without a colon, find
// answers npos and the whole id is returned.
std::string algorithmOf(const std::string& keyId)
{
    return keyId.substr(0, keyId.find(':'));
}

} // namespace

// Uploading a key id again replaces the stored key, so a repeated upload does not raise the count.
void HomeserverStore::putOneTimeKey(const std::string& userId, const std::string& deviceId, const std::string& keyId,
                                    const Json& key)
{
    run(*m_db, "INSERT OR REPLACE INTO one_time_keys (user_id, device_id, key_id, algorithm, key_json) VALUES (?, ?, ?, ?, ?)",
        userId, deviceId, keyId, algorithmOf(keyId), key.dump());
}

// The primary key holds one fallback key for an algorithm, so a new upload pushes out the old one,
// whatever its id, and starts as unused.
void HomeserverStore::putFallbackKey(const std::string& userId, const std::string& deviceId, const std::string& keyId,
                                     const Json& key)
{
    run(*m_db,
        "INSERT OR REPLACE INTO fallback_keys (user_id, device_id, algorithm, key_id, key_json, used) "
        "VALUES (?, ?, ?, ?, ?, 0)",
        userId, deviceId, algorithmOf(keyId), keyId, key.dump());
}

Json HomeserverStore::oneTimeKeyCounts(const std::string& userId, const std::string& deviceId)
{
    SQLite::Statement q(*m_db, "SELECT algorithm, COUNT(*) FROM one_time_keys WHERE user_id = ? AND device_id = ? "
                               "GROUP BY algorithm");
    bindAll(q, userId, deviceId);
    // GROUP BY gives no row for an algorithm without keys. Starting with an explicit zero makes
    // the answer say that the keys ran out, which is when a client has to upload more.
    Json counts = {{"signed_curve25519", 0}};
    while (q.executeStep())
        counts[q.getColumn(0).getString()] = q.getColumn(1).getInt64();
    return counts;
}

// Lists the algorithms whose fallback key has not been handed out since its upload. Once claimKey
// uses one, its algorithm disappears here until a new key arrives.
Json HomeserverStore::unusedFallbackKeyTypes(const std::string& userId, const std::string& deviceId)
{
    SQLite::Statement q(*m_db, "SELECT algorithm FROM fallback_keys WHERE user_id = ? AND device_id = ? AND used = 0");
    bindAll(q, userId, deviceId);
    Json types = Json::array();
    while (q.executeStep())
        types.push_back(q.getColumn(0).getString());
    return types;
}

// Answers an object with the key id and key, or nothing when the device has neither kind. Must run
// where writing is meant, since both paths change rows.
std::optional<Json> HomeserverStore::claimKey(const std::string& userId, const std::string& deviceId,
                                              const std::string& algorithm)
{
    // Deleting and returning the key in one statement means a one-time key goes to a single
    // claimer. Which key of the algorithm is taken is left open.
    SQLite::Statement q(*m_db, "DELETE FROM one_time_keys WHERE rowid = (SELECT rowid FROM one_time_keys WHERE user_id = ? "
                               "AND device_id = ? AND algorithm = ? LIMIT 1) RETURNING key_id, key_json");
    bindAll(q, userId, deviceId, algorithm);
    if (q.executeStep())
        return Json{{q.getColumn(0).getString(), parsed(q.getColumn(1))}};
    // Reached only when the one-time keys of this algorithm are used up. The fallback key is
    // marked and not deleted, so later claims get the same key again.
    SQLite::Statement f(*m_db, "UPDATE fallback_keys SET used = 1 WHERE user_id = ? AND device_id = ? AND algorithm = ? "
                               "RETURNING key_id, key_json");
    bindAll(f, userId, deviceId, algorithm);
    if (f.executeStep())
        return Json{{f.getColumn(0).getString(), parsed(f.getColumn(1))}};
    return std::nullopt;
}

std::int64_t HomeserverStore::createBackup(const std::string& userId, const std::string& algorithm, const Json& authData)
{
    run(*m_db, "INSERT INTO key_backups (user_id, algorithm, auth_data) VALUES (?, ?, ?)", userId, algorithm,
        authData.dump());
    // The version column is the table's rowid, so versions are numbered across users: one user may
    // get 1 and the next 2. deleteBackup keeps the row, so a deleted version's number is not given
    // out again.
    return m_db->getLastInsertRowid();
}

// Without a version this answers the user's newest backup that is not deleted, otherwise exactly
// the one asked for. etag and version go out as strings, count as a number.
std::optional<Json> HomeserverStore::backup(const std::string& userId, std::optional<std::int64_t> version)
{
    SQLite::Statement q(*m_db, "SELECT b.version, b.algorithm, b.auth_data, b.etag, "
                               "(SELECT COUNT(*) FROM backup_keys k WHERE k.user_id = b.user_id AND k.version = b.version) "
                               "FROM key_backups b WHERE b.user_id = ? AND b.deleted = 0 AND (? OR b.version = ?) "
                               "ORDER BY b.version DESC LIMIT 1");
    // The flag is 1 when no version was given, which makes the version test pass for every row;
    // the 0 bound after it then has no effect.
    bindAll(q, userId, static_cast<int>(!version.has_value()), version.value_or(0));
    if (!q.executeStep())
        return std::nullopt;
    return Json{{"algorithm", q.getColumn(1).getString()},
                {"auth_data", parsed(q.getColumn(2))},
                {"count", q.getColumn(4).getInt64()},
                {"etag", std::to_string(q.getColumn(3).getInt64())},
                {"version", std::to_string(q.getColumn(0).getInt64())}};
}

bool HomeserverStore::updateBackup(const std::string& userId, std::int64_t version, const std::string& algorithm,
                                   const Json& authData)
{
    run(*m_db, "UPDATE key_backups SET algorithm = ?, auth_data = ? WHERE user_id = ? AND version = ? AND deleted = 0",
        algorithm, authData.dump(), userId, version);
    // SQLite counts matched rows even if the values stay the same, so this is false only when no
    // live backup of this user has that version.
    return m_db->getChanges() > 0;
}

// Marks the backup as deleted and drops its keys. Answers false for an unknown or already deleted
// version.
bool HomeserverStore::deleteBackup(const std::string& userId, std::int64_t version)
{
    run(*m_db, "UPDATE key_backups SET deleted = 1 WHERE user_id = ? AND version = ? AND deleted = 0", userId, version);
    // Must be read before the next statement, which replaces the change count with the number of
    // keys it removed.
    const bool changed = m_db->getChanges() > 0;
    run(*m_db, "DELETE FROM backup_keys WHERE user_id = ? AND version = ?", userId, version);
    return changed;
}

// A key for the same room and session is overwritten, without comparing which one is better; that
// choice is the caller's. The etag goes up with each call, replacements included, so that clients
// can see that the backup changed. Use a Write to keep both statements together.
void HomeserverStore::putBackupKey(const std::string& userId, std::int64_t version, const std::string& roomId,
                                   const std::string& sessionId, const Json& data)
{
    run(*m_db, "INSERT OR REPLACE INTO backup_keys (user_id, version, room_id, session_id, data) VALUES (?, ?, ?, ?, ?)",
        userId, version, roomId, sessionId, data.dump());
    run(*m_db, "UPDATE key_backups SET etag = etag + 1 WHERE user_id = ? AND version = ?", userId, version);
}

// An empty roomId or sessionId matches everything, so one query serves a whole backup, a room or a
// single session. The answer has the same nested form in all cases, with an empty rooms object
// when nothing matches.
Json HomeserverStore::backupKeys(const std::string& userId, std::int64_t version, const std::string& roomId,
                                 const std::string& sessionId)
{
    SQLite::Statement q(*m_db, "SELECT room_id, session_id, data FROM backup_keys WHERE user_id = ? AND version = ? "
                               "AND (? = '' OR room_id = ?) AND (? = '' OR session_id = ?)");
    bindAll(q, userId, version, roomId, roomId, sessionId, sessionId);
    Json rooms = Json::object();
    while (q.executeStep())
        rooms[q.getColumn(0).getString()]["sessions"][q.getColumn(1).getString()] = parsed(q.getColumn(2));
    return {{"rooms", rooms}};
}

// Filters like backupKeys: with both ids empty, all keys of the version go, while the backup
// itself stays.
void HomeserverStore::deleteBackupKeys(const std::string& userId, std::int64_t version, const std::string& roomId,
                                       const std::string& sessionId)
{
    run(*m_db, "DELETE FROM backup_keys WHERE user_id = ? AND version = ? AND (? = '' OR room_id = ?) "
               "AND (? = '' OR session_id = ?)",
        userId, version, roomId, roomId, sessionId, sessionId);
}

void HomeserverStore::putMedia(const std::string& mediaId, const std::string& uploader, const std::string& contentType,
                               const std::string& filename, const std::string& bytes)
{
    SQLite::Statement q(*m_db, "INSERT INTO media (media_id, uploader, content_type, filename, bytes, created_ts) "
                               "VALUES (?, ?, ?, ?, ?, ?)");
    bindAll(q, mediaId, uploader, contentType, filename);
    // Bound with pointer and length, so it is stored as a blob and zero bytes in the data survive.
    // The length is an int, so the data must stay below 2 GiB.
    q.bind(5, bytes.data(), static_cast<int>(bytes.size()));
    q.bind(6, static_cast<std::int64_t>(nowMs()));
    q.exec();
}

std::optional<HomeserverStore::Media> HomeserverStore::media(const std::string& mediaId)
{
    SQLite::Statement q(*m_db, "SELECT content_type, filename, bytes FROM media WHERE media_id = ?");
    q.bind(1, mediaId);
    if (!q.executeStep())
        return std::nullopt;
    const SQLite::Column blob = q.getColumn(2);
    // The length comes from the column and not from a terminator, so binary data comes back whole.
    return Media{q.getColumn(0).getString(), q.getColumn(1).getString(),
                 std::string(static_cast<const char*>(blob.getBlob()), static_cast<std::size_t>(blob.getBytes()))};
}

// Finds the answer recorded for an earlier request with the same transaction id, so that a retry
// can be answered without doing the work twice. The scope keeps equal ids of different kinds of
// requests apart.
std::optional<std::string> HomeserverStore::txnResult(const std::string& userId, const std::string& deviceId,
                                                      const std::string& scope, const std::string& txnId)
{
    SQLite::Statement q(*m_db, "SELECT result FROM txns WHERE user_id = ? AND device_id = ? AND scope = ? AND txn_id = ?");
    bindAll(q, userId, deviceId, scope, txnId);
    if (!q.executeStep())
        return std::nullopt;
    return q.getColumn(0).getString();
}

// A plain insert: recording the same transaction twice throws, so look it up with txnResult first.
// Put it in the same Write as the work, or a failure between them leaves one without the other.
void HomeserverStore::putTxn(const std::string& userId, const std::string& deviceId, const std::string& scope,
                             const std::string& txnId, const std::string& result)
{
    run(*m_db, "INSERT INTO txns (user_id, device_id, scope, txn_id, result) VALUES (?, ?, ?, ?, ?)", userId, deviceId,
        scope, txnId, result);
}

std::int64_t HomeserverStore::putFilter(const std::string& userId, const Json& definition)
{
    run(*m_db, "INSERT INTO filters (user_id, definition) VALUES (?, ?)", userId, definition.dump());
    return m_db->getLastInsertRowid();
}

// The user is part of the lookup, so the id of someone else's filter answers nothing, just like an
// unknown id.
std::optional<Json> HomeserverStore::filter(const std::string& userId, std::int64_t filterId)
{
    SQLite::Statement q(*m_db, "SELECT definition FROM filters WHERE user_id = ? AND filter_id = ?");
    bindAll(q, userId, filterId);
    if (!q.executeStep())
        return std::nullopt;
    return parsed(q.getColumn(0));
}

} // namespace pellum::homeserver
