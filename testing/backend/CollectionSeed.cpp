/*
 * Fills the database with a generated collection, and reads one record back for checking.
 * seedCollection checks most of the request, opens a transaction, then writes the collection row
 * (unless appending), members, contacts, and the records with their values, and commits at the
 * end; an exception on the way rolls the whole seed back. Kinds, names, unit configs and field
 * uids are parallel lists joined by index. Values and derived uids come from counters and names
 * rather than chance, so the same inputs give the same values, while creation times follow the
 * clock.
 */
#include "testing/backend/CollectionSeed.h"

#include "testing/backend/ContactProcedures.h"
#include "testing/backend/HttpError.h"
#include "testing/backend/TimeText.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace pellum::backend {

namespace collection_seed_local {

//! The uid of the seeded field of \a kind: "<collection>-<kind>", or with \a uuid one shaped
//! as the program makes them (version 4), the same for the same collection and kind.
std::string seededFieldUid(const std::string& collection, const std::string& kind, bool uuid)
{
    if (!uuid)
        return collection + "-" + kind;
    // Two FNV-1a hashes of "<collection>/<kind>" with different starts give the 128 bits.
    std::uint64_t high = 14695981039346656037ULL;
    std::uint64_t low = 0x9e3779b97f4a7c15ULL;
    for (const char c : collection + "/" + kind) {
        // The byte cast keeps a negative char from being sign-extended into the upper bits, so the
        // uid does not depend on whether char is signed. The 64-bit products wrap modulo 2^64,
        // which unsigned arithmetic allows.
        high = (high ^ std::uint8_t(c)) * 1099511628211ULL;
        low = (low ^ std::uint8_t(c)) * 1099511628211ULL;
    }
    // The text has 36 characters (8-4-4-4-12 with four hyphens) plus the terminating zero. The
    // literal 4 is the version digit, so high gives three digits there and its bits 12 to 15 go
    // unused. 0x8000 with the 0x3fff mask sets the two variant bits, so that group starts with 8,
    // 9, a or b.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", unsigned(high >> 32), unsigned((high >> 16) & 0xffff),
                  unsigned(high & 0xfff), unsigned(0x8000 | ((low >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

using json = nlohmann::json;

// Order matters: the index pairs a kind with its name in kNames and becomes the field's index, and
// the first entry becomes the primary field. A kind added here needs a name at the same place, and
// a branch in valueOf to get more than a bare "field" entry.
constexpr std::array kKinds{"text",     "number",  "price",  "boolean", "select",        "multi_select", "status",
                            "date",     "location", "file",  "contact", "multi_contact", "person",       "multi_person"};

json options()
{
    // These uids are what valueOf writes into select, status and multi_select values; changing one
    // here but not there leaves values that name no option.
    return json::array({{{"uid", "o-open"}, {"label", "Open"}, {"value", "Open"}, {"color", "blue"}},
                        {{"uid", "o-won"}, {"label", "Won"}, {"value", "Won"}, {"color", "green"}},
                        {{"uid", "o-lost"}, {"label", "Lost"}, {"value", "Lost"}, {"color", "red"}}});
}

json fieldConfig(const std::string& kind, const std::string& dateType)
{
    if (kind == "number" || kind == "price")
        return {{"hasUnit", false}};
    if (kind == "select" || kind == "status" || kind == "multi_select")
        return {{"options", options()}};
    if (kind == "date")
        return {{"dateType", dateType}};
    if (kind == "file")
        return {{"fileType", "other"}, {"multiple", true}};
    return json();
}

const char* const kNames[] = {"Name", "Quantity", "Amount", "Paid", "Stage", "Tags", "Status", "Due",
                              "Place", "Documents", "Contact", "Contacts", "Owner", "Team"};

//! The workspace contacts the seeded contact values name, stored with the records so that
//! every chip has a person behind it.
const char* const kContactNames[] = {"Ilse Hartmann",  "Tomasz Wójcik", "Noor Haddad",    "Jens Lindqvist", "Chiara Conti",
                                     "Okan Demir",     "Lotte de Vries", "Rafael Moreno", "Yuki Tanaka",    "Bram Peeters",
                                     "Sanne Bakker",   "Dmitri Orlov",  "Aoife Byrne",    "Kwame Mensah",   "Hanne Solberg",
                                     "Luca Romano",    "Maja Novak",    "Pieter Jansen",  "Selin Aksoy",    "Emil Berglund"};
constexpr int kContacts = int(std::size(kContactNames));

//! The uid of seeded contact \a k of \a organisation: shaped as the program makes them, and
//! another in each workspace (a contact's uid is unique across workspaces).
std::string seededContactUid(const std::string& organisation, int k)
{
    // The organisation stands where a collection uid would, and "contact-3" where a kind would, so
    // the same workspace and number give the same uid on each call. valueOf relies on this to name
    // contacts without a lookup.
    return seededFieldUid(organisation, "contact-" + std::to_string(k), true);
}

//! Stores the seeded contacts of \a organisation as \a user pushes them, those a later seed
//! finds stored left as they are; answers their uids in order.
json storeContacts(SQLite::Database& db, const std::string& organisation, const std::string& user)
{
    json uids = json::array();
    for (int k = 0; k < kContacts; ++k) {
        const std::string uid = seededContactUid(organisation, k);
        uids.push_back(uid);
        if (contact_rows::stored(db, uid))
            continue;
        std::string mail;
        // Letters are lowered, a space becomes a dot and other bytes are dropped, so a three-word
        // name gets two dots and an accented UTF-8 letter vanishes in the C locale. The unsigned
        // char cast matters because isalpha and tolower are undefined for negative char values.
        for (const char c : std::string(kContactNames[k]))
            if (std::isalpha(static_cast<unsigned char>(c)))
                mail += char(std::tolower(static_cast<unsigned char>(c)));
            else if (c == ' ')
                mail += '.';
        const json item = {{"uid", uid},
                           {"name", kContactNames[k]},
                           {"channels", json::array({{{"channel_type", "email"},
                                                      {"value", mail + "@example.net"},
                                                      {"is_primary", true}}})}};
        contact_rows::upsert(db, organisation, user, item);
    }
    return uids;
}

const char* const kWords[] = {"Harbour", "Granite", "Lantern", "Meadow", "Copper", "Willow", "Summit", "Orchard",
                              "Beacon", "Falcon", "Juniper", "Quarry"};

//! The value of field \a kind of record \a n, in the backend's value form; null for none.
json valueOf(const std::string& kind, const std::string& field, int n, const std::string& user,
             const std::string& organisation, const std::string& collection, const std::string& record, bool files,
             int filesEach)
{
    const std::string o = std::array{"o-open", "o-won", "o-lost"}[std::size_t(n % 3)];
    json v = {{"field", field}};
    if (kind == "text") {
        // The first word changes with each record, the second after twelve: n = 14 gives "Lantern
        // Granite order 14" plus the long tail, as 14 is a multiple of 7. The word pairs repeat
        // after 144 records, but the number keeps the names apart.
        const std::string name = std::string(kWords[n % 12]) + " " + kWords[(n / 12) % 12] + " order " +
                                 std::to_string(n) + (n % 7 == 0 ? " with a much longer description that runs on" : "");
        v["string"] = name;
        v["value"] = name;
    } else if (kind == "number" || kind == "price") {
        // The number and its text must agree: n = 251 gives 1.5 and "1.5". The text is put
        // together from the integer because std::to_string of a double would print "1.500000".
        v["number"] = double(n % 250) + 0.5;
        if (kind == "price")
            v["currency"] = "EUR";
        v["value"] = std::to_string(n % 250) + ".5";
    } else if (kind == "boolean") {
        v["bool_value"] = n % 2 == 0;
    } else if (kind == "select" || kind == "status") {
        v["string"] = o;
    } else if (kind == "multi_select") {
        v["list"] = json::array({o, "o-won"});
    } else if (kind == "date") {
        // One day later per record, turned into microseconds. The 64-bit casts are needed: a
        // million days of 86400 seconds is 86.4 billion, far beyond a 32-bit int.
        v["date"] = timetext::format((std::int64_t(1704067200) + std::int64_t(n) * 86400) * 1000000);
    } else if (kind == "location") {
        v["latitude"] = 52.37 + n % 10 * 0.01;
        v["longitude"] = 4.89 + n % 10 * 0.01;
        v["address"] = "Dam " + std::to_string(n % 40 + 1) + ", Amsterdam";
        v["value"] = v["address"];
    } else if (kind == "file") {
        // Null tells the caller to store no value row. As n is counted from 1, records 10, 20 and
        // so on get files.
        if (!files || n % 10 != 0)
            return json();
        // The first file keeps the name and path it always had; the others are numbered on.
        json list = json::array();
        for (int k = 0; k < filesEach; ++k) {
            const std::string suffix = k == 0 ? "" : "-" + std::to_string(k + 1);
            list.push_back({{"bucket", "organisations"},
                            {"fileType", "document"},
                            {"mimeType", "application/pdf"},
                            {"name", "invoice-" + std::to_string(n) + suffix + ".pdf"},
                            {"path", organisation + "/" + collection + "/" + record + "/invoice" + suffix + ".pdf"}});
        }
        v["json"] = {{"files", list}};
    } else if (kind == "contact") {
        v["string"] = seededContactUid(organisation, n % kContacts);
    } else if (kind == "multi_contact") {
        // The modulo wraps the second contact round to the start: n = 19 names contacts 19 and 0.
        v["list"] = json::array({seededContactUid(organisation, n % kContacts), seededContactUid(organisation, (n + 1) % kContacts)});
    } else if (kind == "person") {
        v["string"] = user;
    } else if (kind == "multi_person") {
        v["list"] = json::array({user});
    } else if (kind == "email") {
        v["string"] = "order" + std::to_string(n) + "@example.com";
        v["value"] = v["string"];
    }
    return v;
}

//! Makes each of \a members ({"uid", "full_name", "email"}) a user and a member of
//! \a organisation.
void addMembers(SQLite::Database& db, const json& members, const std::string& organisation, const std::string& now)
{
    // OR IGNORE skips a row that clashes with a unique key, so a user or membership already stored
    // keeps its name and role.
    SQLite::Statement user(db, R"(INSERT OR IGNORE INTO users (uid, full_name, email, created_at) VALUES (?, ?, ?, ?))");
    SQLite::Statement member(db, R"(INSERT OR IGNORE INTO user_orgs ("user", organisation, role, created_at)
                                    VALUES (?, ?, 'member', ?))");
    for (const json& m : members) {
        if (!m.is_object() || !m.contains("uid") || !m["uid"].is_string())
            throw HttpError(400, "bad_request", "every member needs a uid");
        const std::string uid = m["uid"].get<std::string>();
        user.bind(1, uid);
        user.bind(2, m.value("full_name", uid));
        user.bind(3, m.value("email", uid + "@example.com"));
        user.bind(4, now);
        user.exec();
        // Without reset() the statement could not be bound and run again for the next member.
        user.reset();
        member.bind(1, uid);
        member.bind(2, organisation);
        member.bind(3, now);
        member.exec();
        member.reset();
    }
}

//! The file value of a record with a cover, cycling by \a n through an image, a video
//! with a thumbnail and a PDF; the objects the value names (the image, the video's
//! thumbnail, the PDF) are added to \a objects as {"bucket", "path", "kind"} for the
//! caller to store.
json coverValue(const std::string& field, int n, const std::string& organisation, const std::string& collection,
                const std::string& record, json& objects)
{
    const std::string folder = organisation + "/" + collection + "/" + record + "/";
    json file = {{"bucket", "organisations"}};
    // seedCollection passes n % coverKinds, so one kind keeps this at case 0 and two kinds reach
    // cases 0 and 1. The default branch is left for remainder 2.
    switch (n % 3) {
    case 0:
        file.update({{"fileType", "image"}, {"mimeType", "image/png"}, {"name", "photo.png"}, {"path", folder + "photo.png"}});
        objects.push_back({{"bucket", "organisations"}, {"path", folder + "photo.png"}, {"kind", "image"}});
        break;
    case 1:
        file.update({{"fileType", "video"}, {"mimeType", "video/mp4"}, {"name", "clip.mp4"}, {"path", folder + "clip.mp4"},
                     {"hasThumbnail", true}});
        // The file value names the video, but the object to store is its thumbnail, at the video's
        // path with "_thumb.jpg" in place of ".mp4".
        objects.push_back({{"bucket", "organisations"}, {"path", folder + "clip_thumb.jpg"}, {"kind", "thumbnail"}});
        break;
    default:
        file.update({{"fileType", "document"}, {"mimeType", "application/pdf"}, {"name", "manual.pdf"},
                     {"path", folder + "manual.pdf"}});
        objects.push_back({{"bucket", "organisations"}, {"path", folder + "manual.pdf"}, {"kind", "pdf"}});
        break;
    }
    return {{"field", field}, {"json", {{"files", json::array({file})}}}};
}

//! A document value whose path climbs out of the record's folder with "..", as a value
//! written by another client might: the program must not open it.
json unsafeFileValue(const std::string& field, const std::string& organisation, const std::string& collection,
                     const std::string& record)
{
    // With ids that hold no slash, three of the four ".." undo the record, collection and
    // organisation parts, and the fourth climbs one step above the bucket's root.
    const std::string path = organisation + "/" + collection + "/" + record + "/../../../../escape.pdf";
    return {{"field", field},
            {"json", {{"files", json::array({{{"bucket", "organisations"}, {"fileType", "document"},
                                               {"mimeType", "application/pdf"}, {"name", "escape.pdf"},
                                               {"path", path}}})}}}};
}

} // namespace collection_seed_local

nlohmann::json seedCollection(SQLite::Database& db, const nlohmann::json& request)
{
    using namespace collection_seed_local;
    if (!request.is_object() || !request.contains("organisation") || !request["organisation"].is_string() ||
        !request.contains("user") || !request["user"].is_string())
        throw HttpError(400, "bad_request", "organisation and user are required texts");
    const std::string organisation = request["organisation"].get<std::string>();
    const std::string user = request["user"].get<std::string>();
    const int count = request.value("records", 100);
    const int drafts = request.value("drafts", 0);
    // Drafts may exceed the record count: 150 drafts with 100 records makes all 100 drafts, as the
    // later test is n >= count - drafts.
    if (count < 0 || count > 1000000 || drafts < 0)
        throw HttpError(400, "bad_request", "records must be 0 to 1000000 and drafts not negative");
    if (request.contains("draft_chats") && (!request["draft_chats"].is_array() ||
                                            std::any_of(request["draft_chats"].begin(), request["draft_chats"].end(),
                                                        [](const json& e) { return !e.is_string(); })))
        throw HttpError(400, "bad_request", "draft_chats must be a list of event ids");
    const bool files = request.value("files", true);
    const int filesEach = request.value("files_per_record", 1);
    if (filesEach < 1 || filesEach > 10)
        throw HttpError(400, "bad_request", "files_per_record must be 1 to 10");
    const std::string dateType = request.value("date_type", std::string("date"));
    if (dateType != "date" && dateType != "datetime")
        throw HttpError(400, "bad_request", "date_type must be date or datetime");
    std::vector<std::string> kinds(kKinds.begin(), kKinds.end());
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    if (request.value("email_field", false)) {
        kinds.emplace_back("email");
        names.emplace_back("E-mail");
    }
    // Number fields with units, which no record fills: {"key", "unit_type", "default_unit"}.
    std::vector<json> unitConfigs(kinds.size());
    for (const json& unitField : request.value("unit_fields", json::array())) {
        if (!unitField.is_object() || !unitField.value("key", json()).is_string() ||
            !unitField.value("unit_type", json()).is_string() ||
            (unitField.contains("default_unit") && !unitField["default_unit"].is_string()))
            throw HttpError(400, "bad_request", "unit_fields must be objects with a key, a unit_type and a default_unit");
        const std::string key = unitField["key"].get<std::string>();
        // The field uid is built from the key, so a repeated key would give two fields with one
        // uid. kinds grows as the loop runs, so this also catches a key given twice in the
        // request.
        if (key.empty() || std::find(kinds.begin(), kinds.end(), key) != kinds.end())
            throw HttpError(400, "bad_request", "a unit field's key must be new and not empty");
        json config = {{"hasUnit", true}, {"unitType", unitField["unit_type"]}};
        if (unitField.contains("default_unit"))
            config["defaultUnit"] = {{"id", unitField["default_unit"]}};
        // The three lists grow together because later code reads them by one index. The entries
        // made before this loop hold null configs, so a non-null one marks a unit field.
        kinds.push_back(key);
        names.push_back(unitField.value("name", key));
        unitConfigs.push_back(config);
    }
    json blank = request.value("blank", json::array());
    if (!blank.is_array())
        throw HttpError(400, "bad_request", "blank must be a list of field kinds");
    const bool chats = request.value("chats", true);
    const int covers = std::clamp(request.value("covers", 0), 0, count);
    // 1: every cover an image; 2: images and videos; 3: images, videos and PDFs in turn.
    const int coverKinds = std::clamp(request.value("cover_kinds", 3), 1, 3);
    // The upper bound is the number of reviewed records. The max with 0 matters since std::clamp
    // is undefined when the upper bound is below the lower, which more drafts than records would
    // cause.
    const int unsafeFiles = std::clamp(request.value("unsafe_files", 0), 0, std::max(0, count - drafts));
    json coverFiles = json::array();
    const std::string room = request.value("room", std::string("!seed:pellum.test"));
    const std::string now = timetext::now();
    SQLite::Transaction transaction(db);
    std::string uid = request.value("uid", std::string());
    if (uid.empty()) {
        SQLite::Statement n(db, "SELECT count(*) + 1 FROM collections");
        n.executeStep();
        uid = "seed-" + std::to_string(n.getColumn(0).getInt64());
    }
    // With "append" the records go to the collection "uid" already seeded, numbered on.
    const bool append = request.value("append", false);
    const bool uuidFields = request.value("uuid_fields", false);
    json fieldUids = json::array();
    if (append) {
        SQLite::Statement known(db, "SELECT count(*) FROM collections WHERE uid = ? AND organisation = ?");
        known.bind(1, uid);
        known.bind(2, organisation);
        known.executeStep();
        if (known.getColumn(0).getInt64() == 0)
            throw HttpError(404, "not_found", "no such seeded collection");
        // Field uids are derived again, not read from the stored config, so an append has to use
        // the same uuid_fields as the first seed; switching it would write values for fields the
        // collection lacks.
        for (const std::string& kind : kinds)
            fieldUids.push_back(seededFieldUid(uid, kind, uuidFields));
    } else {
        json fields = json::array();
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::string field = seededFieldUid(uid, kinds[i], uuidFields);
            // The e-mail field is a text field that takes addresses only.
            const bool email = kinds[i] == "email";
            const bool unit = !unitConfigs[i].is_null();
            json f = {{"uid", field}, {"collection", uid}, {"index", int(i)}, {"name", names[i]},
                      {"type", email ? "text" : unit ? "number" : kinds[i]}, {"description", nullptr}, {"created_at", now}};
            if (json config = email  ? json{{"format", "mail:"}}
                              : unit ? unitConfigs[i]
                                     : fieldConfig(kinds[i], dateType);
                !config.is_null())
                f["config"] = config;
            fields.push_back(f);
            fieldUids.push_back(field);
        }
        const json config = {{"primary_field", fieldUids[0]}, {"fields", fields}};
        SQLite::Statement c(db, R"(INSERT INTO collections (uid, organisation, prefix, name, icon, description, config,
                                   created_at) VALUES (?, ?, 'SD', ?, NULL, 'Seeded for tests', ?, ?))");
        c.bind(1, uid);
        c.bind(2, organisation);
        c.bind(3, request.value("name", std::string("Seeded")));
        c.bind(4, config.dump());
        c.bind(5, now);
        c.exec();
    }
    if (request.contains("members"))
        addMembers(db, request["members"], organisation, now);
    const json contacts = storeContacts(db, organisation, user);
    // New records continue after the highest seq_no of this collection: 1 for an empty one, 101
    // after a hundred. The same number goes into the record uid, which keeps appended records
    // apart from earlier ones.
    SQLite::Statement first(db, "SELECT coalesce(max(seq_no), 0) + 1 FROM collection_records WHERE collection = ?");
    first.bind(1, uid);
    first.executeStep();
    const std::int64_t firstSeq = first.getColumn(0).getInt64();
    SQLite::Statement r(db, R"(INSERT INTO collection_records (seq_no, uid, organisation, collection, created_at,
                               created_by, reviewed, chats, modified_at, run) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    const std::string draftRun = request.value("draft_run", std::string());
    SQLite::Statement v(db, R"(INSERT INTO collection_record_field_values (entity, field, value, created_at)
                               VALUES (?, ?, ?, ?))");
    // Creation times are a minute (60000000 microseconds) apart and end one minute before now:
    // with 100 records the first is 100 minutes old. A higher n is thus a newer record, which is
    // why the draft and cover tests below count back from the end.
    const std::int64_t base = timetext::nowMicros() - std::int64_t(count) * 60000000;
    for (int n = 0; n < count; ++n) {
        const std::string record = uid + "-r" + std::to_string(firstSeq + n);
        const std::string created = timetext::format(base + std::int64_t(n) * 60000000);
        json links = json::array();
        // The last records are the drafts: 100 records with 10 drafts gives n from 90 to 99. When
        // draft_chats is present it alone decides a draft's links, and an empty list leaves the
        // draft unlinked; without it drafts fall under the every-fifth rule.
        const bool draft = n >= count - drafts;
        if (draft && request.contains("draft_chats")) {
            for (const auto& event : request["draft_chats"])
                links.push_back({{"room_id", room}, {"event_id", event.get<std::string>()},
                                 {"team_member_uid", user}, {"created_at", created}, {"updated_at", nullptr}});
        } else if (chats && n % 5 == 0)
            links.push_back({{"room_id", room}, {"event_id", "$seed-" + std::to_string(n)},
                             {"team_member_uid", user}, {"created_at", created}, {"updated_at", nullptr}});
        r.bind(1, firstSeq + n);
        r.bind(2, record);
        r.bind(3, organisation);
        r.bind(4, uid);
        r.bind(5, created);
        r.bind(6, user);
        r.bind(7, n >= count - drafts ? 0 : 1);
        r.bind(8, links.dump());
        r.bind(9, now);
        // Bindings survive reset(), so the bare bind(10) sets NULL explicitly instead of relying
        // on what the placeholder held before.
        if (draft && !draftRun.empty())
            r.bind(10, draftRun);
        else
            r.bind(10);
        r.exec();
        r.reset();
        const bool covered = n >= count - covers;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            // A unit field is skipped before valueOf, which has no branch for its key. Blanks hit
            // n = 9, 19 and so on, the records that would have files, and win over a cover as
            // well.
            if (!unitConfigs[i].is_null() ||
                ((n + 1) % 10 == 0 && std::find(blank.begin(), blank.end(), json(kinds[i])) != blank.end()))
                continue;
            // Passing n + 1 makes the tenth record the first with a file, while the chat links
            // above count from zero and start at the first record.
            json value = valueOf(kinds[i], fieldUids[i].get<std::string>(), n + 1, user, organisation, uid, record,
                                 files, filesEach);
            // The cover replaces the file value even when "files" is false. It counts n from zero:
            // 100 records, 3 covers and 3 kinds gives n = 97 a video, 98 a PDF and 99 an image.
            if (covered && kinds[i] == "file")
                value = coverValue(fieldUids[i].get<std::string>(), n % coverKinds, organisation, uid, record,
                                   coverFiles);
            // The range ends where the drafts begin: 100 records, 10 drafts and 2 such files gives
            // n = 88 and 89. Coming after the cover step, this value takes the cover's place.
            const bool unsafe = n < count - drafts && n >= count - drafts - unsafeFiles;
            if (unsafe && kinds[i] == "file")
                value = unsafeFileValue(fieldUids[i].get<std::string>(), organisation, uid, record);
            // The file branch of valueOf gives null on nine records in ten; skipping it leaves no
            // row rather than a stored JSON null.
            if (value.is_null())
                continue;
            v.bind(1, record);
            v.bind(2, fieldUids[i].get<std::string>());
            v.bind(3, value.dump());
            v.bind(4, created);
            v.exec();
            v.reset();
        }
    }
    transaction.commit();
    return {{"collection", uid},           {"fields", fieldUids},          {"records", count},
            {"first_seq_no", firstSeq}, {"cover_files", coverFiles}, {"contacts", contacts}};
}

nlohmann::json storedRecord(SQLite::Database& db, const std::string& uid)
{
    using json = nlohmann::json;
    SQLite::Statement row(db, "SELECT * FROM collection_records WHERE uid = ?");
    row.bind(1, uid);
    if (!row.executeStep())
        throw HttpError(404, "not_found", "no such record");
    json out = json::object();
    for (int i = 0; i < row.getColumnCount(); ++i) {
        const SQLite::Column column = row.getColumn(i);
        // SQLite's type for the stored value decides the JSON type, so a flag such as reviewed
        // comes back as 0 or 1, not as a boolean. Text and blobs both take the last branch.
        if (column.isNull())
            out[row.getColumnName(i)] = nullptr;
        else if (column.isInteger())
            out[row.getColumnName(i)] = column.getInt64();
        else if (column.isFloat())
            out[row.getColumnName(i)] = column.getDouble();
        else
            out[row.getColumnName(i)] = column.getString();
    }
    // The false argument turns parse exceptions off: broken text yields a discarded value instead
    // of ending the read with an error. An SQL NULL in chats stays null.
    if (out["chats"].is_string())
        out["chats"] = json::parse(out["chats"].get<std::string>(), nullptr, false);
    SQLite::Statement values(db, "SELECT field, value FROM collection_record_field_values WHERE entity = ? ORDER BY id");
    values.bind(1, uid);
    out["values"] = json::array();
    while (values.executeStep()) {
        const SQLite::Column value = values.getColumn(1);
        out["values"].push_back({{"field", values.getColumn(0).getString()},
                                 {"value", value.isNull() ? json() : json::parse(value.getString(), nullptr, false)}});
    }
    return out;
}

} // namespace pellum::backend
