/*
 * Describes the chat tables of app.sqlite as values. Small functions hand makeTable the SQL name,
 * an accessor name, the columns in order and the table constraints, and chatTables() gathers the
 * results into one vector. The functions share no mutable state. Tables are tied together by names
 * inside SQL strings, which the compiler can't check, so renaming a column means finding its
 * mentions in constraints too. SQLite acts on the REFERENCES clauses only on connections that have
 * foreign_keys switched on.
 */
#include "services/database/schema/AppSchemaParts.h"

namespace pellum::database::appschema {

using namespace columns;

namespace {

// member_mxid and contact_id default to '' and 0 instead of NULL because SQLite treats NULLs as
// distinct in a UNIQUE constraint. Two rows (room A, '', source S, 0) collide as intended, while
// (room A, NULL, source S, NULL) could be inserted any number of times.
SchemaEntity roomSearchDocs()
{
    return makeTable("room_search_docs", "roomSearchDocs",
                     {integer("doc_id", "NOT NULL PRIMARY KEY AUTOINCREMENT"), text("room_mxid"),
                      text("member_mxid", "NOT NULL DEFAULT ''"), text("source"),
                      integer("contact_id", "NOT NULL DEFAULT 0"), text("details", "NOT NULL DEFAULT ''"),
                      text("searchable_content")},
                     {"UNIQUE(room_mxid, member_mxid, source, contact_id)"});
}

// The id is the key, and a network can't hold the same bridge_id twice. Rows whose bridge_id is
// NULL escape that second rule, so one network may have several of them. created_at is filled by
// SQLite when an insert leaves it out.
SchemaEntity chatBridges()
{
    return makeTable("chat_bridges", "chatBridges",
                     {text("id"), text("network"), optText("network_name"), optText("url"), optText("icon"),
                      optText("bridge_bot"), optText("bridge_id"), optText("command_prefix"),
                      text("state", "NOT NULL DEFAULT 'CONNECTED'"), text("sync_status", "NOT NULL DEFAULT 'SYNCING'"),
                      optText("state_info"), optText("space"), optText("management_room"), optText("phone"),
                      optText("email"), optText("username"), optText("name"), optText("avatar"),
                      optText("error_message"), integer("created_at", std::string("NOT NULL DEFAULT ") + kNowMillis)},
                     {"PRIMARY KEY(id)", "UNIQUE(network, bridge_id)"});
}

// reply_to_id and reacted_to_id point back into this same table and have no ON DELETE action. With
// foreign keys enforced, the target event must be stored before the event that names it, or the
// column left NULL, and a target can't be deleted while another event still refers to it.
SchemaEntity chatEvents()
{
    return makeTable("chat_events", "chatEvents",
                     {text("id"),
                      text("room_id"),
                      text("sender_id"),
                      optText("sender_name"),
                      text("content"),
                      text("content_type"),
                      optText("matrix_event_type"),
                      integer("server_ts"),
                      optInteger("received_ts"),
                      optText("transaction_id"),
                      text("send_status"),
                      optText("send_error"),
                      text("reply_to_id", "NULL REFERENCES chat_events (id)"),
                      text("reacted_to_id", "NULL REFERENCES chat_events (id)"),
                      boolean("decryption_failed", 0),
                      optText("encrypted_payload"),
                      optText("session_id"),
                      boolean("is_edited", 0),
                      optInteger("edited_ts"),
                      boolean("is_forwarded", 0),
                      optText("mentions"),
                      optText("media_url"),
                      optText("media_info"),
                      optText("link_previews"),
                      optText("formatted_body"),
                      optText("metadata"),
                      optInteger("expiration_ts")},
                     {"PRIMARY KEY(id)"});
}

// target_event_id has no REFERENCES clause, so a reaction can be stored before its event arrives
// and stays behind when the event is deleted. Uniqueness rests on id alone: the same sender and
// key under two ids make two rows.
SchemaEntity chatReactions()
{
    return makeTable("chat_reactions", "chatReactions",
                     {text("id"), text("room_id"), text("target_event_id"), text("sender_id"), text("key"),
                      integer("server_ts"), text("send_status", "NOT NULL DEFAULT 'sent'")},
                     {"PRIMARY KEY(id)"});
}

// A gap is identified by its room, direction and starting token. to_token is outside the UNIQUE
// constraint, so a second row with the same start but another end is a conflict, and the existing
// row has to be updated instead.
SchemaEntity chatGapInfos()
{
    return makeTable("chat_gap_infos", "chatGapInfos",
                     {integer("id", "NOT NULL PRIMARY KEY AUTOINCREMENT"), text("room_id"), text("direction"),
                      text("from_token"), optText("to_token"), optInteger("last_fetched"),
                      integer("updated_at", std::string("NOT NULL DEFAULT ") + kNowMillis),
                      optInteger("oldest_timestamp")},
                     {"UNIQUE(room_id, direction, from_token)"});
}

SchemaEntity chatInvites()
{
    return makeTable("chat_invites", "chatInvites",
                     {text("room_id"), optText("room_name"), optText("room_topic"), optText("room_avatar_url"),
                      text("inviter_id"), optText("join_rule"), integer("invite_timestamp")},
                     {"PRIMARY KEY(room_id)"});
}

SchemaEntity chatPendingOperations()
{
    return makeTable("chat_pending_operations", "chatPendingOperations",
                     {text("operation_id"), text("operation_type"), text("entity_id"), text("data"),
                      integer("timestamp"), text("user_id"), optText("room_id")},
                     {"PRIMARY KEY(operation_id)"});
}

// One row per user and room. The 0-or-1 checks are spelled out here and not made with boolean();
// SQLite keeps the CREATE text as written, so rewording them changes the stored definition.
SchemaEntity chatRoomMembers()
{
    return makeTable("chat_room_members", "chatRoomMembers",
                     {text("room_id"), text("user_id"), text("membership", "NOT NULL DEFAULT 'invite'"),
                      optText("name"), optInteger("name_ts"), optText("avatar"), optInteger("avatar_ts"),
                      integer("power", "NOT NULL DEFAULT 0"),
                      integer("service_member", "NOT NULL DEFAULT 0 CHECK (service_member IN (0, 1))"),
                      integer("last_updated", "NOT NULL DEFAULT 0"), optText("last_read_event_id"),
                      optInteger("last_read_ts"),
                      integer("last_read_is_private", "NOT NULL DEFAULT 0 CHECK (last_read_is_private IN (0, 1))")},
                     {"PRIMARY KEY(room_id, user_id)"});
}

// The foreign key spans two columns and matches the primary key of chat_room_members, which SQLite
// needs in a parent. Deleting a member removes its identifiers. INSERT OR REPLACE on a member does
// so too, as it deletes the old row first, so identifiers must then be written again.
SchemaEntity chatRoomMemberIdentifiers()
{
    return makeTable(
        "chat_room_member_identifiers", "chatRoomMemberIdentifiers",
        {text("room_id"), text("user_id"), text("scheme"), text("value")},
        {"PRIMARY KEY(room_id, user_id, scheme, value)",
         "FOREIGN KEY (room_id, user_id) REFERENCES chat_room_members(room_id, user_id) ON DELETE CASCADE"});
}

// Shared shape for tables that keep one text document per id. No constraint given here checks that
// content parses, so readers must be ready for that. chat_rooms refers to the id of
// chat_room_specs, so id must remain a key.
SchemaEntity jsonDocumentTable(const char* name, const char* accessor)
{
    return makeTable(name, accessor,
                     {text("id"), text("content"), integer("created_time", std::string("NOT NULL DEFAULT ") + kNowMillis)},
                     {"PRIMARY KEY(id)"});
}

// room_spec_id has to stay nullable, because deleting the spec sets it to NULL and leaves the room
// in place. A changed spec id is carried over by ON UPDATE CASCADE. The event and bot ids are
// plain text that SQLite doesn't check against other tables.
SchemaEntity chatRooms()
{
    return makeTable(
        "chat_rooms", "chatRooms",
        {text("room_id"),
         optInteger("version"),
         optText("name"),
         optInteger("name_ts"),
         optText("topic"),
         optInteger("topic_ts"),
         optText("avatar"),
         optInteger("avatar_ts"),
         optInteger("read_ts"),
         integer("last_activity", "NOT NULL DEFAULT 0"),
         optText("latest_event_id"),
         optText("last_read_event_id"),
         optText("last_message_sender"),
         integer("unread_count", "NOT NULL DEFAULT 0"),
         integer("unread_mentions", "NOT NULL DEFAULT 0"),
         boolean("marked_unread", 0),
         optText("type"),
         text("membership_state", "NOT NULL DEFAULT 'join'"),
         optText("history_visibility"),
         integer("notification_setting", "NOT NULL DEFAULT 0"),
         boolean("is_pinned", 0),
         integer("member_count", "NOT NULL DEFAULT 0"),
         integer("invite_count", "NOT NULL DEFAULT 0"),
         boolean("is_encrypted", 0),
         optText("oldest_known_token"),
         optText("newest_known_token"),
         optText("bot_id"),
         optText("bridge_chat_id"),
         optText("bridge_account_id"),
         text("room_spec_id", "NULL REFERENCES chat_room_specs (id) ON UPDATE CASCADE ON DELETE SET NULL"),
         optInteger("disappearing_timer")},
        {"PRIMARY KEY(room_id)"});
}

// The key is the pair, so a room may be a child of several spaces but is listed once in each.
SchemaEntity chatSpaceRelations()
{
    return makeTable("chat_space_relations", "chatSpaceRelations",
                     {text("space_id"), text("child_room_id"), boolean("suggested", 0), optInteger("added_at")},
                     {"PRIMARY KEY(space_id, child_room_id)"});
}

SchemaEntity chatUsers()
{
    return makeTable("chat_users", "chatUsers",
                     {text("user_id"), optText("name"), optText("avatar"), optInteger("server_ts"), optText("dm_room")},
                     {"PRIMARY KEY(user_id)"});
}

} // namespace

// Referenced tables stand before the ones that refer to them: members before member identifiers,
// specs before rooms. SQLite would accept a reference to a table created later, but rows still
// have to be inserted parent first.
std::vector<SchemaEntity> chatTables()
{
    return {roomSearchDocs(),
            chatBridges(),
            chatEvents(),
            chatReactions(),
            chatGapInfos(),
            chatInvites(),
            chatPendingOperations(),
            chatRoomMembers(),
            chatRoomMemberIdentifiers(),
            jsonDocumentTable("chat_room_power_levels", "chatRoomPowerLevels"),
            jsonDocumentTable("chat_room_specs", "chatRoomSpecs"),
            chatRooms(),
            chatSpaceRelations(),
            makeKeyValueTable("chat_sync_states", "chatSyncStates"),
            chatUsers()};
}

} // namespace pellum::database::appschema
