/*
 * Turns pulled phone-book contacts and the members of bridged rooms into lists of wanted rows,
 * then makes the tables match them. Both sources go through mirror, which compares a content hash
 * per key and inserts, updates or deletes only where something differs. Keys decide which stored
 * row a person belongs to, uids are derived from keys, and hashes decide whether a row is
 * rewritten. Savepoints nest, so writeContactTables can wrap both writers and undo them together.
 */
#include "native/varnel_core/ContactRows.h"

#include "native/varnel_core/PhoneNumbers.h"
#include "native/varnel_core/SqlStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace varnel::contact_rows {

namespace {

//! Runs \a body in one savepoint (a transaction of its own, or a part of the caller's),
//! rolled back when it throws.
template<typename F>
bool inTransaction(sqlite3* db, F body)
{
    // Nested calls reuse the name; SQLite resolves it to the innermost savepoint, so an inner call
    // ends only its own.
    execSql(db, "SAVEPOINT contact_rows");
    try {
        const bool changed = body();
        execSql(db, "RELEASE contact_rows");
        return changed;
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to follow.
        // The plain sqlite3_exec does not throw, which keeps the first exception as the one
        // reported.
        sqlite3_exec(db, "ROLLBACK TO contact_rows; RELEASE contact_rows", nullptr, nullptr, nullptr);
        throw;
    }
}

// The second parameter lets a hash start from an earlier one. The constants are part of what is
// stored: changing either makes the content hashes of existing rows differ, so the next run
// rewrites them.
uint64_t fnv1a(const std::string& text, uint64_t hash = 1469598103934665603ULL)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string hex(uint64_t value)
{
    // Sixteen digits with leading zeros, plus the terminator; uidOf cuts at fixed positions and
    // needs the full width.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value));
    return out;
}

//! A stable uid in the UUID text form, made from \a key.
std::string uidOf(const std::string& key)
{
    const std::string a = hex(fnv1a(key));
    const std::string b = hex(fnv1a(key, fnv1a("varnel-contact")));
    // Groups of 8, 4, 4, 4 and 12 digits. The fixed 4 and 8 replace digit 12 of a and digit 0 of
    // b, in the places where a UUID holds its version and variant.
    return a.substr(0, 8) + "-" + a.substr(8, 4) + "-4" + a.substr(13, 3) + "-8" + b.substr(1, 3) + "-" + b.substr(4, 12);
}

using Identifiers = std::vector<std::pair<std::string, std::string>>;

std::string contentHash(const std::optional<std::string>& name, const std::optional<std::string>& extra,
                        const Identifiers& identifiers)
{
    // The control characters keep fields apart, so that text moved from one field to the next
    // changes the hash. A missing name counts as \x01 and thus differs from an empty one. The
    // order of identifiers counts too.
    std::string text = name.value_or("\x01") + "\x1f" + extra.value_or("\x01");
    for (const auto& [scheme, value] : identifiers)
        text += "\x1e" + scheme + "\x1f" + value;
    return hex(fnv1a(text));
}

// Skips empty values and exact repeats, for example one number written in two ways that normalise
// alike. The first occurrence keeps its place, which the content hash depends on.
void addIdentifier(Identifiers& identifiers, std::string scheme, std::string value)
{
    if (value.empty())
        return;
    std::pair<std::string, std::string> identifier{std::move(scheme), std::move(value)};
    if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end())
        identifiers.push_back(std::move(identifier));
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Tries the device's normalised form first, then the number as written; if neither reads as E.164,
// the written text is kept without outer white space.
std::string e164OrWritten(const std::string& number, const std::optional<std::string>& normalised, const std::string& region)
{
    if (normalised && !normalised->empty())
        if (auto e164 = normaliseE164(*normalised, region))
            return *e164;
    return normaliseE164(number, region).value_or(trimmed(number));
}

std::string digitsOf(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

//! One contact row as the tables should hold it.
struct WantedRow
{
    std::string key; // device id, or bridge id + "\n" + mxid
    std::string uid;
    std::optional<std::string> name;
    std::optional<std::string> extra; // the direct room of a bridge contact
    Identifiers identifiers;
    std::string bridgeId;
    std::string mxid;
};

// The statements mirror runs for one pair of tables. It binds by number, so ?1 to ?4 must keep
// their meaning in both sets; the bridge flag adds the extra parameters and puts the bridge id,
// not the key, in ?2 of the insert.
struct Tables
{
    const char* selectStored;   // id, key, content_hash
    const char* insertContact;  // ?1 uid ?2 key/bridge ?3 name ?4 hash (+ ?5 mxid ?6 dm room)
    const char* updateContact;  // ?1 id ?2 name ?3 hash (+ ?4 dm room)
    const char* deleteContact;  // ?1 id
    const char* deleteIdentifiers;
    const char* insertIdentifier;
    bool bridge;
};

const Tables kPhonebook{"SELECT id, device_id, content_hash FROM phonebook_contacts",
                        "INSERT INTO phonebook_contacts (uid, device_id, name, content_hash) VALUES (?1, ?2, ?3, ?4)",
                        "UPDATE phonebook_contacts SET name = ?2, content_hash = ?3 WHERE id = ?1",
                        "DELETE FROM phonebook_contacts WHERE id = ?1",
                        "DELETE FROM phonebook_contact_identifiers WHERE contact_id = ?1",
                        "INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES (?1, ?2, ?3)",
                        false};

// char(10) is the newline that writeBridgeContacts puts between bridge id and mxid. The two must
// build the same key, or stored people would not be found and would be deleted and inserted anew.
const Tables kBridge{"SELECT id, bridge_id || char(10) || mxid, content_hash FROM matrix_contacts",
                     "INSERT INTO matrix_contacts (uid, bridge_id, name, content_hash, mxid, dm_room_id) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     "UPDATE matrix_contacts SET name = ?2, content_hash = ?3, dm_room_id = ?4 WHERE id = ?1",
                     "DELETE FROM matrix_contacts WHERE id = ?1",
                     "DELETE FROM matrix_contact_identifiers WHERE contact_id = ?1",
                     "INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES (?1, ?2, ?3)",
                     true};

//! Makes the tables hold exactly \a wanted, writing only rows whose content changed.
bool mirror(sqlite3* db, const Tables& t, const std::vector<WantedRow>& wanted)
{
    return inTransaction(db, [&] {
        // Starts with every stored row by key; rows still wanted are taken out below, and what
        // remains is deleted.
        std::map<std::string, std::pair<int64_t, std::string>> stored;
        {
            SqlStatement select(db, t.selectStored);
            while (select.step())
                stored[select.text(1).value_or("")] = {select.integer(0), select.text(2).value_or("")};
        }
        SqlStatement insertContact(db, t.insertContact);
        SqlStatement updateContact(db, t.updateContact);
        SqlStatement deleteContact(db, t.deleteContact);
        SqlStatement deleteIdentifiers(db, t.deleteIdentifiers);
        SqlStatement insertIdentifier(db, t.insertIdentifier);
        bool changed = false;
        std::set<std::string> seen;
        for (const WantedRow& row : wanted) {
            // The first row of a key wins. A second one would no longer find its stored row,
            // already taken out, and would be inserted again.
            if (!seen.insert(row.key).second)
                continue;
            const std::string hash = contentHash(row.name, row.extra, row.identifiers);
            int64_t id = 0;
            const auto it = stored.find(row.key);
            if (it != stored.end()) {
                id = it->second.first;
                const bool same = it->second.second == hash;
                // Has to happen before the skip for equal content, or unchanged rows would be
                // deleted at the end.
                stored.erase(it);
                if (same)
                    continue;
                updateContact.bind(1, id).bind(2, row.name).bind(3, hash);
                if (t.bridge)
                    updateContact.bind(4, row.extra);
                updateContact.run();
                // Identifiers are not compared one by one: a changed contact loses all of them and
                // gets the wanted ones again below.
                deleteIdentifiers.bind(1, id).run();
            } else {
                insertContact.bind(1, row.uid).bind(2, t.bridge ? row.bridgeId : row.key).bind(3, row.name).bind(4, hash);
                if (t.bridge)
                    insertContact.bind(5, row.mxid).bind(6, row.extra);
                insertContact.run();
                // Read before the identifiers go in, since their inserts would change the last row
                // id.
                id = sqlite3_last_insert_rowid(db);
            }
            for (const auto& [scheme, value] : row.identifiers)
                insertIdentifier.bind(1, id).bind(2, scheme).bind(3, value).run();
            changed = true;
        }
        for (const auto& [key, gone] : stored) {
            // Explicitly, also where the connection does not enforce the cascade.
            deleteIdentifiers.bind(1, gone.first).run();
            deleteContact.bind(1, gone.first).run();
            changed = true;
        }
        return changed;
    });
}

} // namespace

bool writePhonebook(sqlite3* db, const std::vector<PulledContact>& contacts, const std::string& region)
{
    std::vector<WantedRow> wanted;
    wanted.reserve(contacts.size());
    for (const PulledContact& contact : contacts) {
        WantedRow row;
        row.name = contact.name;
        for (const auto& [number, normalised] : contact.phones)
            addIdentifier(row.identifiers, "tel", e164OrWritten(number, normalised, region));
        for (const auto& email : contact.emails)
            addIdentifier(row.identifiers, "email", trimmed(email));
        // A device that gives no id: the contact's content stands for it.
        row.key = contact.deviceId.empty() ? "content:" + contentHash(row.name, std::nullopt, row.identifiers)
                                           : contact.deviceId;
        row.uid = uidOf("phonebook\n" + row.key);
        wanted.push_back(std::move(row));
    }
    return mirror(db, kPhonebook, wanted);
}

bool writeBridgeContacts(sqlite3* db, const std::string& ownUserId, const std::string& region)
{
    std::map<std::string, WantedRow> people;
    std::vector<std::string> order;
    {
        // The joins give one row per room and identifier: a person in two rooms with two numbers
        // in each appears four times. The LEFT JOIN keeps rooms without identifiers, which can
        // still supply a name or the direct room.
        SqlStatement select(db, "SELECT b.id, m.user_id, m.name, r.room_id, r.type, ci.scheme, ci.value "
                        "FROM chat_room_members m JOIN chat_rooms r ON r.room_id = m.room_id "
                        "JOIN chat_bridges b ON b.bridge_bot = r.bot_id "
                        "LEFT JOIN chat_room_member_identifiers ci ON ci.room_id = m.room_id AND ci.user_id = m.user_id "
                        "WHERE m.service_member = 0 AND m.user_id <> ?1 AND m.user_id <> b.bridge_bot "
                        "AND m.membership IN ('join', 'invite') ORDER BY b.id, m.user_id, r.room_id");
        select.bind(1, ownUserId);
        while (select.step()) {
            const std::string bridgeId = select.text(0).value_or("");
            const std::string mxid = select.text(1).value_or("");
            const std::string key = bridgeId + "\n" + mxid;
            // Merges the repeated rows into one person per bridge and user; order remembers the
            // sequence of first appearance.
            auto [it, fresh] = people.try_emplace(key);
            WantedRow& row = it->second;
            if (fresh) {
                row.key = key;
                row.uid = uidOf("bridge\n" + key);
                row.bridgeId = bridgeId;
                row.mxid = mxid;
                order.push_back(key);
            }
            // The first name that is not blank wins, in the order of room ids; the direct room
            // below follows the same rule.
            if (const auto name = select.text(2); name && !trimmed(*name).empty() && !row.name)
                row.name = trimmed(*name);
            if (select.text(4).value_or("") == "direct" && !row.extra)
                row.extra = select.text(3);
            if (select.text(5).value_or("") == "tel") {
                const std::string e164 = e164OrWritten(select.text(6).value_or(""), std::nullopt, region);
                addIdentifier(row.identifiers, "tel", e164);
                // For a number in E.164 this drops the plus: +4915112345 gives 4915112345. Text
                // without digits gives an empty value, which addIdentifier skips.
                addIdentifier(row.identifiers, "whatsapp", digitsOf(e164));
            }
        }
    }
    std::vector<WantedRow> wanted;
    wanted.reserve(order.size());
    // A puppet is a member the bridge gave a number; Matrix users of the room are not.
    for (const std::string& key : order)
        if (!people[key].identifiers.empty())
            wanted.push_back(std::move(people[key]));
    return mirror(db, kBridge, wanted);
}

bool writeContactTables(sqlite3* db, const std::vector<PulledContact>* phonebook, const std::string& ownUserId,
                        const std::string& region)
{
    return inTransaction(db, [&] {
        // Both results are taken before they are combined. Calling the second writer inside the ||
        // would skip the bridge contacts whenever the phone book had changed.
        const bool book = phonebook && writePhonebook(db, *phonebook, region);
        const bool bridge = writeBridgeContacts(db, ownUserId, region);
        return book || bridge;
    });
}

} // namespace varnel::contact_rows
