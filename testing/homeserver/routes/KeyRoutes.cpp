// Device keys, one-time and fallback keys, cross-signing keys and their signatures,
// to-device messages and key backups. The
// server stores and relays them; it reads none of the key material.
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"
#include "testing/homeserver/routes/RouteContext.h"

namespace pellum::homeserver {

namespace {

using Parts = Homeserver::Parts;

// Returns a reference, either into body or to a shared empty object, so body has to stay alive
// while the result is used. A missing key gives the empty object, which makes the callers' loops
// run zero times; a key present with null or another non-object is refused.
const Json& objectField(const Json& body, const char* key)
{
    static const Json empty = Json::object();
    if (!body.contains(key))
        return empty;
    if (!body[key].is_object())
        badJson(std::string("'") + key + "' must be an object");
    return body[key];
}

void addDeviceKeyRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.post(kClient + "/keys/upload", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const Json body = jsonBody(req);
        const Json& deviceKeys = objectField(body, "device_keys");
        const Json& oneTime = objectField(body, "one_time_keys");
        const Json& fallback = objectField(body, "fallback_keys");
        // Device keys have to name the session's own user and device. A missing user_id or
        // device_id compares as an empty string and is refused; an upload without device keys
        // skips the test.
        if (!deviceKeys.empty()
            && (deviceKeys.value("user_id", std::string()) != s.userId || deviceKeys.value("device_id", std::string()) != s.deviceId))
            badJson("The device keys name another user or device");
        // Both maps are checked in full before the Write begins. An id such as
        // signed_curve25519:AAAA passes, while one without the colon is refused.
        for (const auto* keys : {&oneTime, &fallback})
            for (const auto& [keyId, key] : keys->items())
                if (!ids::isOpaque(keyId) || keyId.find(':') == std::string::npos)
                    badJson("Key ids are 'algorithm:id'");
        const Json counts = hs.locked([&](Parts& p) {
            HomeserverStore::Write write(p.store);
            // The device keys and the matching device list change share one position. An upload of
            // one-time or fallback keys alone skips this and records no list change.
            if (!deviceKeys.empty()) {
                const std::int64_t at = p.store.nextPosition();
                p.store.putDeviceKeys(s.userId, s.deviceId, deviceKeys, at);
                p.store.noteDeviceListChange(at, s.userId);
            }
            for (const auto& [keyId, key] : oneTime.items())
                p.store.putOneTimeKey(s.userId, s.deviceId, keyId, key);
            for (const auto& [keyId, key] : fallback.items())
                p.store.putFallbackKey(s.userId, s.deviceId, keyId, key);
            write.commit();
            return p.store.oneTimeKeyCounts(s.userId, s.deviceId);
        });
        sendJson(res, {{"one_time_key_counts", counts}});
    });
    routes.post(kClient + "/keys/query", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const Json body = jsonBody(req);
        const Json& wanted = objectField(body, "device_keys");
        Json failures = Json::object();
        const Json keys = hs.locked([&](Parts& p) {
            Json out = Json::object();
            for (const auto& [userId, devices] : wanted.items()) {
                if (!ids::isUserId(userId) || !devices.is_array())
                    badJson("'device_keys' maps user ids to lists of device ids");
                std::vector<std::string> deviceIds;
                for (const auto& d : devices)
                    if (d.is_string())
                        deviceIds.push_back(d.get<std::string>());
                out["device_keys"][userId] = p.store.deviceKeys(userId, deviceIds);
                for (const char* usage : {"master", "self_signing", "user_signing"}) {
                    // A user-signing key is only ever shown to its owner.
                    if (std::string(usage) == "user_signing" && userId != s.userId)
                        continue;
                    // Appending _keys turns the stored usage into the reply field, so master
                    // becomes master_keys. A user without such a key is left out of that field.
                    if (auto key = p.store.crossSigningKey(userId, usage))
                        out[std::string(usage) + "_keys"][userId] = *key;
                }
            }
            return out;
        });
        // An empty request leaves keys without device_keys, so the default supplies the object;
        // the loop below copies the cross-signing fields just where a key was found.
        Json answer = {{"device_keys", keys.value("device_keys", Json::object())}, {"failures", failures}};
        for (const char* field : {"master_keys", "self_signing_keys", "user_signing_keys"})
            if (keys.contains(field))
                answer[field] = keys[field];
        sendJson(res, answer);
    });
    routes.post(kClient + "/keys/claim", [&hs](const httplib::Request& req, httplib::Response& res, const Session&) {
        const Json body = jsonBody(req);
        const Json& wanted = objectField(body, "one_time_keys");
        const Json claimed = hs.locked([&](Parts& p) {
            // Claiming runs in a Write because a one-time key is meant for a single claimer. Bad
            // input later in the loop throws before the commit is reached.
            HomeserverStore::Write write(p.store);
            Json out = Json::object();
            for (const auto& [userId, devices] : wanted.items()) {
                if (!devices.is_object())
                    badJson("'one_time_keys' maps users to devices and algorithms");
                for (const auto& [deviceId, algorithm] : devices.items()) {
                    if (!algorithm.is_string())
                        badJson("Algorithms are strings");
                    if (auto key = p.store.claimKey(userId, deviceId, algorithm.get<std::string>()))
                        out[userId][deviceId] = *key;
                }
            }
            write.commit();
            return out;
        });
        sendJson(res, {{"one_time_keys", claimed}, {"failures", Json::object()}});
    });
    routes.get(kClient + "/keys/changes", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const auto from = SyncEngine::position(req.get_param_value("from"));
        const auto to = SyncEngine::position(req.get_param_value("to"));
        if (!from || !to)
            invalidParam("'from' and 'to' must be sync tokens");
        const Json changed = hs.locked([&](Parts& p) {
            // Changes are cut down to the caller's room peers, so the reply does not report
            // accounts the caller shares no room with. The left list is sent empty in all cases.
            const auto peers = p.store.roomPeers(s.userId);
            Json users = Json::array();
            for (const auto& user : p.store.deviceListChangesSince(*from, *to))
                if (std::find(peers.begin(), peers.end(), user) != peers.end())
                    users.push_back(user);
            return users;
        });
        sendJson(res, {{"changed", changed}, {"left", Json::array()}});
    });
    routes.put(kClient + "/sendToDevice/" + kSegment + "/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string type = opaqueParam(req, 1);
        const std::string txnId = opaqueParam(req, 2);
        const Json body = jsonBody(req);
        const Json& messages = objectField(body, "messages");
        hs.locked([&](Parts& p) {
            HomeserverStore::Write write(p.store);
            // A client that got no answer repeats the PUT with the same transaction id. The repeat
            // is recognised here, returns before anything is queued and gets the same empty
            // success.
            if (p.store.txnResult(s.userId, s.deviceId, "to_device", txnId))
                return;
            const std::int64_t at = p.store.nextPosition();
            for (const auto& [userId, devices] : messages.items()) {
                if (!ids::isUserId(userId) || !devices.is_object())
                    badJson("'messages' maps user ids to devices");
                for (const auto& [deviceId, content] : devices.items()) {
                    if (!content.is_object())
                        badJson("Each message is an object");
                    requireEventFits({{"type", type}, {"sender", s.userId}, {"content", content}});
                    // The star addresses the devices the store lists for the user: with devices A
                    // and B, one entry becomes two queued messages with the same content and
                    // position.
                    if (deviceId == "*") {
                        for (const auto& device : p.store.devices(userId))
                            p.store.putToDevice(at, userId, device.deviceId, s.userId, type, content);
                    } else {
                        p.store.putToDevice(at, userId, deviceId, s.userId, type, content);
                    }
                }
            }
            // Recorded in the same Write as the messages, so both wait for the one commit. The
            // result can be empty because the repeat test looks just at whether one exists.
            p.store.putTxn(s.userId, s.deviceId, "to_device", txnId, "");
            write.commit();
        });
        sendJson(res, Json::object());
    });
}

//! The public key of a cross-signing key object: the value of its one "ed25519:" key.
std::string crossSigningPublicKey(const Json& key)
{
    if (!key.is_object() || !key.contains("keys") || !key["keys"].is_object() || key["keys"].size() != 1)
        badJson("A cross-signing key holds exactly one key");
    const auto first = key["keys"].begin();
    // The entry's name must start with ed25519: but it is the value that is returned; signature
    // uploads compare it with the key id they are given.
    if (first.key().rfind("ed25519:", 0) != 0 || !first.value().is_string())
        badJson("Cross-signing keys are ed25519 keys");
    return first.value().get<std::string>();
}

void addCrossSigningRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.post(kClient + "/keys/device_signing/upload", [&hs](const httplib::Request& req, httplib::Response& res,
                                                              const Session& s) {
        const Json body = jsonBody(req);
        // The supplied keys are all checked before anything is stored, so one bad key refuses the
        // whole upload. The public key is read here just for the checks its reader makes.
        for (const char* usage : {"master_key", "self_signing_key", "user_signing_key"})
            if (body.contains(usage)) {
                const Json& key = body[usage];
                crossSigningPublicKey(key);
                if (key.value("user_id", std::string()) != s.userId)
                    badJson("Cross-signing keys name their owner");
            }
        // Replacing a master key is a reset and needs interactive authentication; the
        // first upload does not.
        const bool replaces = hs.locked([&](Parts& p) {
            // True when a master key is stored and the upload brings a different one. Whole
            // objects are compared, so sending the stored key again needs no authentication, nor
            // does an upload of the other two keys alone.
            const auto current = p.store.crossSigningKey(s.userId, "master");
            return current && body.contains("master_key") && *current != body["master_key"];
        });
        const Json auth = body.value("auth", Json::object());
        // Without the dummy stage the client gets a 401 naming the stage to complete, and is
        // expected to send the upload again with an auth object. Nothing has been stored at this
        // point.
        if (replaces && auth.value("type", std::string()) != "m.login.dummy") {
            sendJson(res, {{"flows", {{{"stages", {"m.login.dummy"}}}}}, {"params", Json::object()},
                           {"session", "xsign-" + s.deviceId}}, 401);
            return;
        }
        hs.locked([&](Parts& p) {
            HomeserverStore::Write write(p.store);
            for (const auto& [field, usage] : {std::pair{"master_key", "master"}, {"self_signing_key", "self_signing"},
                                               {"user_signing_key", "user_signing"}})
                if (body.contains(field))
                    p.store.putCrossSigningKey(s.userId, usage, body[field]);
            // One list change is recorded for the upload as a whole, however many of the three
            // keys it brought.
            p.store.noteDeviceListChange(p.store.nextPosition(), s.userId);
            write.commit();
        });
        sendJson(res, Json::object());
    });
    routes.post(kClient + "/keys/signatures/upload", [&hs](const httplib::Request& req, httplib::Response& res,
                                                          const Session& s) {
        const Json body = jsonBody(req);
        Json failures = Json::object();
        hs.locked([&](Parts& p) {
            HomeserverStore::Write write(p.store);
            for (const auto& [userId, signed_] : body.items()) {
                if (!ids::isUserId(userId) || !signed_.is_object())
                    badJson("Signatures are grouped by user and key");
                for (const auto& [keyId, object] : signed_.items()) {
                    // Just the signatures under the caller's own user id are taken. If the object
                    // also carries signatures of another user, those are ignored, and so is the
                    // rest of the uploaded object.
                    const Json incoming = object.value("signatures", Json::object()).value(s.userId, Json::object());
                    // Works on a copy of the stored key and adds the signatures to it one by one,
                    // so those already there stay unless the caller sends a new one under the same
                    // signer.
                    auto merge = [&](Json target) {
                        for (const auto& [signer, signature] : incoming.items())
                            target["signatures"][s.userId][signer] = signature;
                        return target;
                    };
                    // A key id is tried as a device id first; on a match the continue below skips
                    // the search among the cross-signing keys, which are found by their public
                    // key.
                    auto devices = p.store.deviceKeys(userId, {keyId});
                    if (devices.contains(keyId)) {
                        Json keys = merge(devices[keyId]);
                        // Signatures do not cover the unsigned part, and it is no part of the keys
                        // themselves, so it is dropped before the object goes back into the store.
                        keys.erase("unsigned");
                        p.store.putDeviceKeys(userId, keyId, keys, p.store.nextPosition());
                        continue;
                    }
                    bool found = false;
                    // The loop goes on after a match, so a public key used for more than one usage
                    // gets the signature under each.
                    for (const char* usage : {"master", "self_signing", "user_signing"}) {
                        auto key = p.store.crossSigningKey(userId, usage);
                        if (key && crossSigningPublicKey(*key) == keyId) {
                            p.store.putCrossSigningKey(userId, usage, merge(*key));
                            found = true;
                        }
                    }
                    if (!found)
                        failures[userId][keyId] = {{"errcode", "M_NOT_FOUND"}, {"error", "Unknown key"}};
                }
                // Recorded once per user in the upload, after all of that user's keys: five signed
                // keys of one user make one list change.
                p.store.noteDeviceListChange(p.store.nextPosition(), userId);
            }
            write.commit();
        });
        sendJson(res, {{"failures", failures}});
    });
}

// Reads a whole positive number. "12" gives 12; "12abc" stops after two of its five characters,
// "0" is not positive, and empty or overlong text makes stoll throw. These all end in the same
// 404, and as notFound does not return, no value is needed at the end.
std::int64_t versionParam(const std::string& text)
{
    try {
        std::size_t used = 0;
        const std::int64_t v = std::stoll(text, &used);
        if (used == text.size() && v > 0)
            return v;
    } catch (const std::exception&) {
    }
    notFound("Unknown backup version");
}

void addBackupRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    const std::string version = kClient + "/room_keys/version";
    // Serves both routes below. The plain path has no capture group, so matches holds just the
    // full match and wanted stays empty, which asks for the current backup; the path with a
    // segment asks for that version.
    auto readBackup = [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::optional<std::int64_t> wanted =
            req.matches.size() > 1 ? std::optional(versionParam(req.matches[1].str())) : std::nullopt;
        const auto backup = hs.locked([&](Parts& p) { return p.store.backup(s.userId, wanted); });
        if (!backup)
            notFound(wanted ? "Unknown backup version" : "No current backup version");
        sendJson(res, *backup);
    };
    routes.get(version, readBackup);
    routes.get(version + "/" + kSegment, readBackup);
    routes.post(version, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const Json body = jsonBody(req);
        if (!body.contains("algorithm") || !body["algorithm"].is_string() || !body.contains("auth_data")
            || !body["auth_data"].is_object())
            badJson("A backup needs an algorithm and auth_data");
        const auto v = hs.locked([&](Parts& p) { return p.store.createBackup(s.userId, body["algorithm"], body["auth_data"]); });
        sendJson(res, {{"version", std::to_string(v)}});
    });
    routes.put(version + "/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::int64_t v = versionParam(req.matches[1].str());
        const Json body = jsonBody(req);
        if (!body.contains("algorithm") || !body["algorithm"].is_string() || !body.contains("auth_data")
            || !body["auth_data"].is_object())
            badJson("A backup needs an algorithm and auth_data");
        if (!hs.locked([&](Parts& p) { return p.store.updateBackup(s.userId, v, body["algorithm"], body["auth_data"]); }))
            notFound("Unknown backup version");
        sendJson(res, Json::object());
    });
    routes.del(version + "/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::int64_t v = versionParam(req.matches[1].str());
        if (!hs.locked([&](Parts& p) { return p.store.deleteBackup(s.userId, v); }))
            notFound("Unknown backup version");
        sendJson(res, Json::object());
    });

    // Keys: /room_keys/keys[/{roomId}[/{sessionId}]]?version=N
    const std::string keys = kClient + "/room_keys/keys(?:/([^/]+))?(?:/([^/]+))?";
    // Gives the room and session of the path, with empty strings for parts left out: /keys gives
    // two empty ones, /keys/ROOM a room alone. The first group takes the first segment, so a
    // session does not come without its room, which the handlers rely on.
    auto scope = [](const httplib::Request& req) {
        const std::string roomId = req.matches[1].str();
        const std::string sessionId = req.matches[2].str();
        if (!roomId.empty() && !ids::isRoomId(roomId))
            invalidParam("Bad room id");
        if (!sessionId.empty() && !ids::isOpaque(sessionId))
            invalidParam("Bad session id");
        return std::make_pair(roomId, sessionId);
    };
    routes.get(keys, [&hs, scope](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const auto [roomId, sessionId] = scope(req);
        const std::int64_t v = versionParam(req.get_param_value("version"));
        Json all = hs.locked([&](Parts& p) {
            // Looked up first so that an unknown version can be told from a backup that holds no
            // matching keys.
            if (!p.store.backup(s.userId, v))
                notFound("Unknown backup version");
            return p.store.backupKeys(s.userId, v, roomId, sessionId);
        });
        if (!sessionId.empty()) {
            // The scopes treat absence differently: a session in an absent room is a 404, an
            // absent room gives an empty sessions object, and the full listing is sent as it is.
            if (!all["rooms"].contains(roomId))
                notFound("No room_keys found");
            sendJson(res, all["rooms"][roomId]["sessions"][sessionId]);
        } else if (!roomId.empty()) {
            sendJson(res, all["rooms"].value(roomId, Json{{"sessions", Json::object()}}));
        } else {
            sendJson(res, all);
        }
    });
    routes.put(keys, [&hs, scope](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const auto [roomId, sessionId] = scope(req);
        const std::int64_t v = versionParam(req.get_param_value("version"));
        const Json body = jsonBody(req);
        // One session, one room's sessions or every room's: brought to one shape.
        Json rooms = Json::object();
        // A body B sent for session S of room R becomes {R: {sessions: {S: B}}}, so the loop below
        // handles all three scopes alike.
        if (!sessionId.empty())
            rooms[roomId]["sessions"][sessionId] = body;
        else if (!roomId.empty())
            rooms[roomId] = body;
        else
            rooms = body.value("rooms", Json::object());
        const Json answer = hs.locked([&](Parts& p) {
            // Keys can be added to the current backup alone: with version 3 current, a client
            // still writing to version 2 gets the 403 and learns that its backup was replaced. The
            // versions are compared as text because the backup object holds its version as a
            // string.
            const auto backup = p.store.backup(s.userId, std::nullopt);
            if (!backup || backup->value("version", std::string()) != std::to_string(v))
                throw MatrixError(403, "M_WRONG_ROOM_KEYS_VERSION", "Wrong backup version",
                                  std::nullopt);
            HomeserverStore::Write write(p.store);
            for (const auto& [room, entry] : rooms.items()) {
                if (!ids::isRoomId(room) || !entry.is_object() || !entry.contains("sessions") || !entry["sessions"].is_object())
                    badJson("Keys are grouped by room and session");
                for (const auto& [session, data] : entry["sessions"].items())
                    p.store.putBackupKey(s.userId, v, room, session, data);
            }
            write.commit();
            // Read again after the commit, so that the tag and count in the reply are those with
            // the new keys in place.
            const auto after = p.store.backup(s.userId, v);
            return Json{{"etag", after->value("etag", std::string())}, {"count", after->value("count", 0)}};
        });
        sendJson(res, answer);
    });
    routes.del(keys, [&hs, scope](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const auto [roomId, sessionId] = scope(req);
        const std::int64_t v = versionParam(req.get_param_value("version"));
        const Json answer = hs.locked([&](Parts& p) {
            // Unlike the PUT, this does not ask for the version to be the current one. The backup
            // is read after the deletion, which gives the reply its new tag and count and also
            // reveals an unknown version.
            p.store.deleteBackupKeys(s.userId, v, roomId, sessionId);
            const auto after = p.store.backup(s.userId, v);
            if (!after)
                notFound("Unknown backup version");
            return Json{{"etag", after->value("etag", std::string())}, {"count", after->value("count", 0)}};
        });
        sendJson(res, answer);
    });
}

} // namespace

void addKeyRoutes(RouteContext& routes)
{
    addDeviceKeyRoutes(routes);
    addCrossSigningRoutes(routes);
    addBackupRoutes(routes);
}

} // namespace pellum::homeserver
