#include "services/database/schema/MatrixSchema.h"

namespace pellum::database {

namespace {

using namespace columns;

SchemaEntity crypto(const char* name, const char* accessor, std::vector<ColumnDef> cols, const char* primaryKey)
{
    std::vector<std::string> constraints;
    if (primaryKey)
        constraints.push_back(std::string("PRIMARY KEY (") + primaryKey + ")");
    return makeTable(name, accessor, std::move(cols), std::move(constraints));
}

SchemaDefinition build()
{
    SchemaDefinition s;
    s.version = 1;
    auto& l = s.entities;
    l.push_back(makeKeyValueTable("matrix_datas", "matrixDatas"));
    l.push_back(crypto("kv", "cryptoKv", {text("key"), blob("value")}, "\"key\""));
    l.push_back(crypto("session", "cryptoSession", {blob("session_id"), blob("sender_key"), blob("data")}, "session_id"));
    l.push_back(crypto("inbound_group_session", "cryptoInboundGroupSession",
                       {blob("session_id"), blob("room_id"), integer("backed_up"), blob("data"),
                        blob("sender_key", "NULL"), optInteger("sender_data_type")},
                       "session_id"));
    l.push_back(crypto("outbound_group_session", "cryptoOutboundGroupSession", {blob("room_id"), blob("data")}, "room_id"));
    l.push_back(crypto("device", "cryptoDevice", {blob("user_id"), blob("device_id"), blob("data")}, "user_id, device_id"));
    l.push_back(crypto("identity", "cryptoIdentity", {blob("user_id"), blob("data")}, "user_id"));
    l.push_back(crypto("tracked_user", "cryptoTrackedUser", {blob("user_id"), blob("data")}, "user_id"));
    l.push_back(crypto("olm_hash", "cryptoOlmHash", {blob("data")}, "data"));
    l.push_back(crypto("key_requests", "cryptoKeyRequests", {blob("request_id"), integer("sent_out"), blob("data")},
                       "request_id"));
    l.push_back(crypto("room_settings", "cryptoRoomSettings", {blob("room_id"), blob("data")}, "room_id"));
    l.push_back(crypto("direct_withheld_info", "cryptoDirectWithheldInfo",
                       {blob("session_id"), blob("room_id"), blob("data")}, "session_id"));
    l.push_back(crypto("lease_locks", "cryptoLeaseLocks",
                       {text("key"), text("holder"), real("expiration"), integer("generation", "NOT NULL DEFAULT 1")},
                       "\"key\""));
    // The next table and secrets_inbox live under the implicit row id, each guarded by a
    // unique index below.
    l.push_back(crypto("received_room_key_bundle", "cryptoReceivedRoomKeyBundle",
                       {blob("room_id"), blob("sender_user_id"), blob("bundle_data")}, nullptr));
    l.push_back(crypto("room_key_backups_fully_downloaded", "cryptoRoomKeyBackupsFullyDownloaded", {blob("room_id")},
                       "room_id"));
    l.push_back(crypto("rooms_pending_key_bundle", "cryptoRoomsPendingKeyBundle", {blob("room_id"), blob("data")},
                       "room_id"));
    l.push_back(crypto("secrets_inbox", "cryptoSecretsInbox", {blob("secret_name"), blob("secret")}, nullptr));

    l.push_back(makeIndex("session_sender_key_idx", "sessionSenderKeyIdx", "session", {"sender_key"}));
    l.push_back(makeIndex("inbound_group_session_room_id_idx", "inboundGroupSessionRoomIdIdx", "inbound_group_session",
                          {"room_id"}));
    l.push_back(makeIndex("inbound_group_session_sender_key_sender_data_type_idx",
                          "inboundGroupSessionSenderKeySenderDataTypeIdx", "inbound_group_session",
                          {"sender_key", "sender_data_type", "session_id"}));
    l.push_back(makeIndex("device_user_id", "deviceUserId", "device", {"user_id"}));
    l.push_back(makeIndex("direct_withheld_info_room_id_idx", "directWithheldInfoRoomIdIdx", "direct_withheld_info",
                          {"room_id"}));
    l.push_back(makeIndex("received_room_key_bundle_room_id_user_id_idx", "receivedRoomKeyBundleRoomIdUserIdIdx",
                          "received_room_key_bundle", {"room_id", "sender_user_id"}, true));
    l.push_back(makeIndex("secrets_inbox_secret_name_secret_idx", "secretsInboxSecretNameSecretIdx", "secrets_inbox",
                          {"secret_name", "secret"}, true));
    return s;
}

} // namespace

const SchemaDefinition& MatrixSchema::current()
{
    static const SchemaDefinition kSchema = build();
    return kSchema;
}

} // namespace pellum::database
