/*
 * Keeps stored objects as plain files and maps a bucket and key to a path below one root folder.
 * Keys pass through locate, which checks their form and confines them to their bucket. upload,
 * download, remove and move reach it through resolve, which adds the caller's access rule, while
 * read and put stop at locate. Writes from upload and put meet in store. The constructor must make
 * the root canonical first, because locate compares paths as text.
 */
#include "testing/backend/StorageEngine.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <fstream>
#include <sstream>

namespace pellum::backend {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

//! Files live in folders here, so a key cannot both name a file and lead through it as a
//! folder ("a/b" beside "a/b/c"), as it may in an object store; such a key is refused.
[[noreturn]] void keyClash(const std::string& path)
{
    throw HttpError(409, "InvalidKey", "Invalid key: " + path + " (an object and a folder of objects cannot share a name)");
}

//! Runs \a work on the files of \a path; what the file system refuses about the key itself
//! (a folder where a file goes, a file where a folder goes) is the caller's fault and is
//! answered in the storage API's shape. Other failures stay server errors.
template <typename Work>
auto onKey(const std::string& path, Work&& work)
{
    try {
        return work();
    } catch (const fs::filesystem_error& e) {
        const std::error_code code = e.code();
        if (code == std::errc::not_a_directory || code == std::errc::file_exists || code == std::errc::is_a_directory
            || code == std::errc::directory_not_empty)
            keyClash(path);
        if (code == std::errc::filename_too_long)
            throw HttpError(400, "InvalidKey", "Invalid key: the key is too long");
        throw;
    }
}

//! The longest path the file system takes, less room for the data folder.
constexpr std::size_t kLongestKey = 1024;

} // namespace

StorageEngine::StorageEngine(SQLite::Database& db, fs::path root) : m_db(db), m_root(std::move(root))
{
    // The folders must exist before the next step, as canonical throws on a missing path.
    for (const char* bucket : {"organisations", "users"})
        fs::create_directories(m_root / bucket);
    // locate compares this root with fully resolved paths. Left relative or leading through a
    // link, it would not be a prefix of them and good keys would be refused.
    m_root = fs::canonical(m_root);
}

fs::path StorageEngine::locate(const std::string& bucket, const std::string& path)
{
    if (bucket != "organisations" && bucket != "users")
        throw HttpError(404, "Bucket not found", "Bucket not found");
    std::vector<std::string> segments;
    std::stringstream in(path);
    // getline yields no empty last segment, so "org/a/" splits into "org" and "a" just like
    // "org/a"; the check on path.back() tells them apart. An empty path gives no segments, and the
    // size test then stops before back() is called on an empty string.
    for (std::string segment; std::getline(in, segment, '/');)
        segments.push_back(segment);
    if (segments.size() < 2 || path.back() == '/')
        throw HttpError(400, "InvalidKey", "Invalid key: " + path);
    if (path.size() > kLongestKey)
        throw HttpError(400, "InvalidKey", "Invalid key: longer than " + std::to_string(kLongestKey) + " bytes");
    // A leading or doubled slash shows up as an empty segment and is refused here, as in "org//a".
    // The explicit length 2 keeps the NUL in the set of forbidden characters; without it the
    // string would end at the backslash.
    for (const auto& s : segments)
        if (s.empty() || s == "." || s == ".." || s.find_first_of(std::string("\\\0", 2)) != std::string::npos
            || s.size() > 255)
            throw HttpError(400, "InvalidKey", "Invalid key: " + path);

    const fs::path bucketRoot = m_root / bucket;
    fs::path file = bucketRoot;
    for (const auto& s : segments)
        file /= s;
    // Belt and braces against links placed inside the data directory.
    const fs::path normal = onKey(path, [&] { return fs::weakly_canonical(file); });
    // The closing slash makes the prefix end at a folder boundary: without it a path in
    // "/data/users2" would pass as one in "/data/users".
    const std::string rootText = bucketRoot.string() + "/";
    if (normal.string().compare(0, rootText.size(), rootText) != 0)
        throw HttpError(400, "InvalidKey", "Invalid key: " + path);
    return normal;
}

fs::path StorageEngine::resolve(const std::string& bucket, const std::string& path, const Caller& caller,
                                bool forWrite)
{
    // The key is checked before the caller, so a malformed key gets 400 and an unknown bucket 404
    // even when nobody is signed in.
    const fs::path file = locate(bucket, path);
    if (!caller.signedIn())
        throw HttpError(403, "Unauthorized", "new row violates row-level security policy");
    // The first folder decides ownership: "42/plan.pdf" belongs to "42". locate has ensured at
    // least two segments, so a slash is found.
    const std::string owner = path.substr(0, path.find('/'));
    bool allowed = false;
    if (bucket == "users") {
        // Each signed-in caller may read from "users"; writing needs the caller's own id as first
        // folder.
        allowed = !forWrite || owner == caller.userId;
    } else {
        // Membership alone decides for "organisations", for reads and writes alike, so forWrite
        // plays no part in this branch.
        SQLite::Statement q(m_db, R"(SELECT 1 FROM user_orgs WHERE "user" = ? AND organisation = ?)");
        q.bind(1, caller.userId);
        q.bind(2, owner);
        allowed = q.executeStep();
    }
    if (!allowed)
        throw HttpError(403, "Unauthorized", "new row violates row-level security policy");
    return file;
}

std::string StorageEngine::read(const std::string& bucket, const std::string& path)
{
    const fs::path file = locate(bucket, path);
    std::ifstream in(file, std::ios::binary);
    // Opening a folder for reading can succeed on some systems, so folders are ruled out
    // separately and answered as missing.
    if (!in || fs::is_directory(file))
        throw HttpError(404, "not_found", "Object not found");
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void StorageEngine::put(const std::string& bucket, const std::string& path, const std::string& data)
{
    store(locate(bucket, path), path, data);
}

void StorageEngine::store(const fs::path& file, const std::string& path, const std::string& data)
{
    onKey(path, [&] {
        fs::create_directories(file.parent_path());
        // A stream opened on a folder merely fails, with no filesystem_error for onKey to
        // translate; without this test the clash would end as the 500 below.
        if (fs::is_directory(file))
            keyClash(path);
    });
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw HttpError(500, "InternalError", "Could not store the file");
}

json StorageEngine::upload(const std::string& bucket, const std::string& path, const std::string& data, bool upsert,
                           const Caller& caller)
{
    const fs::path file = resolve(bucket, path, caller, true);
    // A folder of this name gets past this test and is refused in store.
    if (fs::is_regular_file(file) && !upsert)
        throw HttpError(409, "Duplicate", "The resource already exists");
    store(file, path, data);
    return {{"Key", bucket + "/" + path}};
}

std::string StorageEngine::download(const std::string& bucket, const std::string& path, const Caller& caller)
{
    // Called for its exceptions alone; read works out the path again and makes no access check
    // itself.
    resolve(bucket, path, caller, false);
    return read(bucket, path);
}

json StorageEngine::remove(const std::string& bucket, const json& body, const Caller& caller)
{
    if (!body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array())
        throw HttpError(400, "InvalidRequest", "prefixes must be a list of paths");
    json removed = json::array();
    // Each entry is one exact key, not a pattern. Missing files are passed over, so the answer
    // lists just what was deleted, and a key given twice appears once.
    for (const auto& p : body["prefixes"]) {
        if (!p.is_string())
            throw HttpError(400, "InvalidRequest", "prefixes must be a list of paths");
        const fs::path file = resolve(bucket, p.get<std::string>(), caller, true);
        if (fs::is_regular_file(file) && fs::remove(file))
            removed.push_back({{"name", p.get<std::string>()}, {"bucket_id", bucket}});
    }
    return removed;
}

void StorageEngine::move(const json& body, const Caller& caller)
{
    auto text = [&](const char* key) {
        if (!body.is_object() || !body.contains(key) || !body[key].is_string())
            throw HttpError(400, "InvalidRequest", std::string("missing ") + key);
        return body[key].get<std::string>();
    };
    const std::string bucket = text("bucketId");
    // Both ends need write access, since a move takes from one place and adds to another. One
    // bucket serves for both keys, so nothing moves between buckets.
    const fs::path from = resolve(bucket, text("sourceKey"), caller, true);
    const fs::path to = resolve(bucket, text("destinationKey"), caller, true);
    if (!fs::is_regular_file(from))
        throw HttpError(404, "not_found", "Object not found");
    const std::string toKey = text("destinationKey");
    if (fs::is_regular_file(to))
        throw HttpError(409, "Duplicate", "The resource already exists");
    onKey(toKey, [&] {
        fs::create_directories(to.parent_path());
        // Regular files were answered above as duplicates, so what is found here is typically a
        // folder. The parent folders come first because rename does not create them.
        if (fs::exists(to))
            keyClash(toKey);
        fs::rename(from, to);
    });
}

} // namespace pellum::backend
