/*
 * Syncs the contacts of one workspace between the local contact tables and the backend. A run
 * reads the unsent changes and the last position, passes both to exchange, then hands the result
 * to writeExchange and the new position to storePosition. All HTTP happens in exchange, which
 * touches no database and throws when a request fails, so a failed exchange yields nothing to
 * write. A row with needs_sync set keeps its local content against pulled rows until the answer to
 * its push has been written.
 */
#include "native/varnel_core/WorkspaceContacts.h"

#include "native/varnel_core/RowWriter.h"
#include "native/varnel_core/SqlStatement.h"

#include <httplib.h>

#include <ctime>
#include <map>
#include <stdexcept>

namespace varnel::workspace_contacts {

namespace {

// Also the test for the last page: an answer with fewer rows than this ends the pull.
constexpr int kContactPageSize = 500;
//! A bound on the pages of one sync, far above any workspace's contacts.
constexpr int kMostContactPages = 2000;

using nlohmann::json;

//! The channel of a local scheme, which is also the local scheme of a backend channel type:
//! "tel" and "phone" are "tel", "email" and "mailto" "email", "whatsapp" itself; others none.
std::optional<std::string> channelOf(const std::string& schemeOrType)
{
    if (schemeOrType == "tel" || schemeOrType == "phone")
        return "tel";
    if (schemeOrType == "mailto" || schemeOrType == "email")
        return "email";
    if (schemeOrType == "whatsapp")
        return "whatsapp";
    // Callers skip an entry without a channel, so an unknown type drops that one identifier and
    // not the whole contact.
    return std::nullopt;
}

std::string trimmedText(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // For "  ab " the first kept character is at 2 and the last at 3, which gives a length of 3 -
    // 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// An absent text is sent as an explicit null, so the key is still there in the pushed item.
json textOrNull(const std::optional<std::string>& text)
{
    return text ? json(*text) : json(nullptr);
}

std::optional<std::string> textOf(const json& object, const char* key)
{
    // The contains test has to come first, since operator[] on a const json must not be given a
    // missing key. It is also false for a value that is no object, so such rows simply yield no
    // text.
    if (!object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return object[key].get<std::string>();
}

std::string positionKey(const std::string& organisationUid)
{
    // The workspace is part of the key, so each one keeps its own place in the shared sync state.
    return "contacts_position:" + organisationUid;
}

json post(httplib::Client& client, const BackendAccess& backend, const std::string& procedure, const json& body)
{
    httplib::Headers headers{{"Authorization", "Bearer " + backend.token}};
    if (!backend.key.empty())
        headers.emplace("apikey", backend.key);
    auto answer = client.Post("/rest/v1/rpc/" + procedure, headers, body.dump(), "application/json");
    if (!answer)
        throw std::runtime_error("contacts_backend_failed: " + procedure + " got no answer ("
                                 + httplib::to_string(answer.error()) + ")");
    if (answer->status < 200 || answer->status >= 300)
        throw std::runtime_error("contacts_backend_failed: " + procedure + " answered " + std::to_string(answer->status)
                                 + " " + answer->body.substr(0, 300));
    // Parsing runs with exceptions off: bad JSON gives a discarded value, which is no array and so
    // ends in the same error as a well-formed answer of another type.
    json parsed = json::parse(answer->body, nullptr, false);
    if (!parsed.is_array())
        throw std::runtime_error("contacts_backend_failed: " + procedure + " answered no list");
    return parsed;
}

void replaceIdentifiers(sqlite3* app, int64_t contactId, const json& channels)
{
    // Old identifiers are all deleted before the new ones go in, so a channel removed on the
    // backend disappears here too. The delete comes before the check of channels, so a contact
    // whose channels are missing or no list ends up with none.
    SqlStatement drop(app, "DELETE FROM supabase_contact_identifiers WHERE contact_id = ?1");
    drop.bind(1, contactId).run();
    SqlStatement insert(app, "INSERT INTO supabase_contact_identifiers (contact_id, scheme, value, is_primary) "
                             "VALUES (?1, ?2, ?3, ?4)");
    if (!channels.is_array())
        return;
    for (const json& channel : channels) {
        if (!channel.is_object())
            continue;
        const auto type = textOf(channel, "channel_type");
        const auto value = textOf(channel, "value");
        const auto scheme = type ? channelOf(*type) : std::nullopt;
        // The scheme is stored in its local form, so a channel of type "phone" is saved as "tel".
        // Channels of unknown type or without a text value are left out.
        if (!scheme || !value)
            continue;
        const bool primary = channel.contains("is_primary") && channel["is_primary"].is_boolean()
                             && channel["is_primary"].get<bool>();
        insert.bind(1, contactId).bind(2, *scheme).bind(3, *value).bind(4, int64_t(primary ? 1 : 0)).run();
    }
}

void deleteContact(sqlite3* app, int64_t id)
{
    // Identifiers go first, so none is left pointing at a contact that no longer exists.
    SqlStatement identifiers(app, "DELETE FROM supabase_contact_identifiers WHERE contact_id = ?1");
    identifiers.bind(1, id).run();
    SqlStatement contact(app, "DELETE FROM supabase_contacts WHERE id = ?1");
    contact.bind(1, id).run();
}

std::string remoteIdOf(const json& row)
{
    if (!row.contains("id") || row["id"].is_null())
        return {};
    // A numeric id of 42 becomes "42" through dump. A string is taken directly, because dump would
    // put quotes around it.
    return row["id"].is_string() ? row["id"].get<std::string>() : row["id"].dump();
}

//! Stores one pulled row; true when a row changed.
bool storePulled(sqlite3* app, const std::string& organisationUid, const json& row, int64_t now)
{
    const auto uid = textOf(row, "uid");
    if (!uid || uid->empty())
        return false;
    SqlStatement stored(app, "SELECT id, org_uid, needs_sync FROM supabase_contacts WHERE uid = ?1");
    stored.bind(1, *uid);
    std::optional<int64_t> id;
    if (stored.step()) {
        // Another workspace's row is never touched; a local change still to send wins.
        if (stored.text(1).value_or("") != organisationUid || stored.integer(2) != 0)
            return false;
        id = stored.integer(0);
    }
    // A null deleted_at means the contact is live; only a value marks it deleted. A deleted
    // contact that was never stored here needs no work and does not count as a change.
    const bool deleted = row.contains("deleted_at") && !row["deleted_at"].is_null();
    if (deleted) {
        if (!id)
            return false;
        deleteContact(app, *id);
        return true;
    }
    const int64_t created = millisOf(textOf(row, "created_at").value_or(""));
    const int64_t updated = millisOf(textOf(row, "updated_at").value_or(""));
    const std::string source = textOf(row, "source").value_or("user");
    // The update leaves uid and org_uid alone, since the lookup above already matched both. Either
    // way the row ends with needs_sync = 0, so a pulled contact is not pushed back.
    if (id) {
        SqlStatement update(app, "UPDATE supabase_contacts SET remote_id = ?2, name = ?3, description = ?4, created_by = ?5, "
                                 "remote_created_at = ?6, remote_updated_at = ?7, needs_sync = 0, deleted_locally = 0, "
                                 "local_updated_at = ?8, source = ?9, origin_record = ?10 WHERE id = ?1");
        update.bind(1, *id).bind(2, remoteIdOf(row)).bind(3, textOf(row, "name")).bind(4, textOf(row, "description"));
        update.bind(5, textOf(row, "created_by")).bind(6, created).bind(7, updated).bind(8, now).bind(9, source);
        update.bind(10, textOf(row, "origin_record")).run();
    } else {
        SqlStatement insert(app, "INSERT INTO supabase_contacts (uid, remote_id, org_uid, name, description, created_by, "
                                 "remote_created_at, remote_updated_at, needs_sync, deleted_locally, local_updated_at, "
                                 "source, origin_record) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, ?9, ?10, ?11)");
        insert.bind(1, *uid).bind(2, remoteIdOf(row)).bind(3, organisationUid).bind(4, textOf(row, "name"));
        insert.bind(5, textOf(row, "description")).bind(6, textOf(row, "created_by")).bind(7, created).bind(8, updated);
        insert.bind(9, now).bind(10, source).bind(11, textOf(row, "origin_record")).run();
        // Read straight after the insert, because replaceIdentifiers makes inserts of its own and
        // would change the last row id.
        id = sqlite3_last_insert_rowid(app);
    }
    replaceIdentifiers(app, *id, row.value("contact_channels", json::array()));
    return true;
}

} // namespace

int64_t millisOf(const std::string& timestamp)
{
    std::tm tm{};
    int micros = 0;
    char fraction[16] = {0};
    // Anything without all six parts gives 0, including the "" that callers pass for a missing
    // timestamp.
    if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec)
        != 6)
        return 0;
    // Index 19 is the first character after "2024-03-05T10:20:30". The fraction is optional and at
    // most six digits of it are read.
    if (timestamp.size() > 19 && timestamp[19] == '.' && std::sscanf(timestamp.c_str() + 20, "%6[0-9]", fraction) == 1) {
        std::string digits(fraction);
        // Padding on the right keeps the digits' weight: ".12" becomes "120000" microseconds,
        // hence 120 ms, and ".123456" is cut to 123 ms.
        digits.resize(6, '0');
        micros = std::stoi(digits);
    }
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // The backend writes UTC ("+00:00" or "Z").
    return static_cast<int64_t>(timegm(&tm)) * 1000 + micros / 1000;
}

std::vector<PendingContact> readPending(sqlite3* app, const std::string& organisationUid)
{
    std::vector<PendingContact> pending;
    // Maps a contact's row id to its index in pending, so that the second query can add channels
    // to the right item. An index stays valid when the vector grows, where a pointer might not.
    std::map<int64_t, std::size_t> byId;
    {
        SqlStatement rows(app, "SELECT id, uid, name, description, source, origin_record, deleted_locally, local_updated_at "
                               "FROM supabase_contacts WHERE org_uid = ?1 AND needs_sync = 1 ORDER BY id");
        rows.bind(1, organisationUid);
        while (rows.step()) {
            PendingContact contact;
            contact.uid = rows.text(1).value_or("");
            contact.deleted = rows.integer(6) != 0;
            // Remembered so that writeExchange can tell whether the contact was edited again after
            // this read.
            contact.localUpdatedAt = rows.integer(7);
            contact.item = {{"uid", contact.uid},
                            {"name", textOrNull(rows.text(2))},
                            {"description", textOrNull(rows.text(3))},
                            {"source", rows.text(4).value_or("user")},
                            {"origin_record", textOrNull(rows.text(5))},
                            {"channels", json::array()},
                            {"deleted", contact.deleted}};
            byId[rows.integer(0)] = pending.size();
            pending.push_back(std::move(contact));
        }
    }
    SqlStatement identifiers(app, "SELECT i.contact_id, i.scheme, i.value, i.is_primary FROM supabase_contact_identifiers i "
                                  "JOIN supabase_contacts c ON c.id = i.contact_id "
                                  "WHERE c.org_uid = ?1 AND c.needs_sync = 1 ORDER BY i.id");
    identifiers.bind(1, organisationUid);
    while (identifiers.step()) {
        const auto it = byId.find(identifiers.integer(0));
        const auto type = channelOf(identifiers.text(1).value_or(""));
        const std::string value = trimmedText(identifiers.text(2).value_or(""));
        // Identifiers with an unknown scheme or only blanks as value are not sent. The contact
        // itself still goes out, if need be with an empty channel list.
        if (it == byId.end() || !type || value.empty())
            continue;
        pending[it->second].item["channels"].push_back(
            {{"channel_type", *type}, {"value", value}, {"is_primary", identifiers.integer(3) != 0}});
    }
    return pending;
}

Position readPosition(sqlite3* matrix, const std::string& organisationUid)
{
    const auto stored = readSyncState(matrix, positionKey(organisationUid).c_str());
    if (!stored)
        return std::nullopt;
    // The stored form is the timestamp, a line break and the uid. A value without the break is
    // read as no position, which makes the next pull start from the beginning.
    const auto split = stored->find('\n');
    if (split == std::string::npos)
        return std::nullopt;
    return std::pair(stored->substr(0, split), stored->substr(split + 1));
}

Exchange exchange(const BackendAccess& backend, const std::string& organisationUid,
                  const std::vector<PendingContact>& pending, const Position& position)
{
    httplib::Client client(backend.url);
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(std::chrono::seconds(30));
    Exchange out;
    out.position = position;
    if (!pending.empty()) {
        json items = json::array();
        for (const PendingContact& contact : pending)
            items.push_back(contact.item);
        // The push goes before the pull. If a later page fails, its exception discards this answer
        // too, and the same contacts are sent again next time because needs_sync is still set.
        out.pushed = post(client, backend, "v1_contacts_push", {{"p_org", organisationUid}, {"p_contacts", items}});
    }
    for (int page = 0; page < kMostContactPages; ++page) {
        json params = {{"p_org", organisationUid}, {"p_limit", kContactPageSize}};
        if (out.position) {
            // The position is a pair because several contacts can share one updated_at; the uid
            // tells them apart. The timestamp goes back as the text received, not through
            // millisOf, which would lose its microseconds.
            params["p_after_updated_at"] = out.position->first;
            params["p_after_uid"] = out.position->second;
        }
        const json rows = post(client, backend, "v1_contacts_page", params);
        for (const json& row : rows) {
            out.pulled.push_back(row);
            // Only a row with both texts moves the position, so the next page starts after the
            // last such row.
            if (auto updated = textOf(row, "updated_at"); updated && textOf(row, "uid"))
                out.position = std::pair(*updated, *textOf(row, "uid"));
        }
        // With 620 contacts the pages hold 500 and 120 rows and the second ends the loop; with
        // exactly 500 it takes a second, empty page to end it.
        if (rows.size() < static_cast<std::size_t>(kContactPageSize))
            break;
    }
    return out;
}

bool writeExchange(sqlite3* app, const std::string& organisationUid, const std::vector<PendingContact>& pending,
                   const Exchange& exchange, int64_t nowMillis)
{
    bool changed = false;
    // The pointers lead into pending, which must stay unchanged while this map is in use.
    std::map<std::string, const PendingContact*> sent;
    for (const PendingContact& contact : pending)
        sent[contact.uid] = &contact;
    for (const json& row : exchange.pushed) {
        const auto uid = textOf(row, "uid");
        const auto it = uid ? sent.find(*uid) : sent.end();
        if (it == sent.end())
            continue;
        // Changed again while the push ran: that change still waits for the next sync.
        SqlStatement stored(app, "SELECT id FROM supabase_contacts WHERE uid = ?1 AND org_uid = ?2 AND local_updated_at = ?3");
        // A contact read with local_updated_at 1000 and edited at 1200 during the push no longer
        // matches, so it keeps needs_sync and its new content. This works only if each local edit
        // changes local_updated_at.
        stored.bind(1, *uid).bind(2, organisationUid).bind(3, it->second->localUpdatedAt);
        if (!stored.step())
            continue;
        const int64_t id = stored.integer(0);
        if (it->second->deleted) {
            // A local deletion keeps its row until the backend has answered for it; only then is
            // the row removed.
            deleteContact(app, id);
        } else {
            SqlStatement update(app, "UPDATE supabase_contacts SET needs_sync = 0, remote_id = ?2, remote_created_at = ?3, "
                                     "remote_updated_at = ?4 WHERE id = ?1");
            update.bind(1, id).bind(2, remoteIdOf(row)).bind(3, millisOf(textOf(row, "created_at").value_or("")));
            update.bind(4, millisOf(textOf(row, "updated_at").value_or(""))).run();
        }
        changed = true;
    }
    // Pulled rows come after the pushed ones, whose needs_sync is cleared by then. In the other
    // order storePulled would refuse the backend's version of a contact just sent.
    for (const json& row : exchange.pulled)
        if (row.is_object() && storePulled(app, organisationUid, row, nowMillis))
            changed = true;
    return changed;
}

void storePosition(sqlite3* matrix, const std::string& organisationUid, const Position& position)
{
    // Store this only after the rows are written: the position says they need not be pulled again,
    // so storing it first could lose them if the write failed. The reverse case does no harm, as
    // storePulled finds repeated rows by uid. Without a position the stored one is left as it is.
    if (position)
        writeSyncState(matrix, positionKey(organisationUid).c_str(), position->first + "\n" + position->second);
}

} // namespace varnel::workspace_contacts
