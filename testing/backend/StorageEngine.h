#pragma once

#include "testing/backend/HttpError.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace SQLite {
class Database;
}

namespace pellum::backend {

//! \brief Files of the buckets "organisations" (first folder: a workspace the caller
//! belongs to) and "users" (first folder: the caller's own id for writes), kept on disk
//! under one root. No path can leave its bucket.
class StorageEngine
{
public:
    StorageEngine(SQLite::Database& db, std::filesystem::path root);

    nlohmann::json upload(const std::string& bucket, const std::string& path, const std::string& data, bool upsert,
                          const Caller& caller);
    std::string download(const std::string& bucket, const std::string& path, const Caller& caller);
    nlohmann::json remove(const std::string& bucket, const nlohmann::json& body, const Caller& caller);
    void move(const nlohmann::json& body, const Caller& caller);
    //! The object's bytes past every access rule (public reads, tests); 404 when missing.
    std::string read(const std::string& bucket, const std::string& path);
    //! Stores an object past every access rule (tests).
    void put(const std::string& bucket, const std::string& path, const std::string& data);

private:
    //! The file of \a path in \a bucket, after every check; fails with 400/403/404.
    std::filesystem::path resolve(const std::string& bucket, const std::string& path, const Caller& caller,
                                  bool forWrite);
    //! The file of \a path in \a bucket after the key checks alone.
    std::filesystem::path locate(const std::string& bucket, const std::string& path);
    //! Writes \a data as \a file, the place of key \a path.
    void store(const std::filesystem::path& file, const std::string& path, const std::string& data);

    SQLite::Database& m_db;
    std::filesystem::path m_root;
};

} // namespace pellum::backend
