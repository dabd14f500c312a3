#pragma once

#include "services/database/Connection.h"
#include "services/database/Session.h"
#include "services/database/migration/SchemaMigrator.h"
#include "services/database/schema/SchemaDefinition.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! The version-2 schema minus \a table (and every index or trigger on it).
void removeTable(database::SchemaDefinition& schema, const std::string& table);
void removeEntity(database::SchemaDefinition& schema, const std::string& name);
void removeColumns(database::SchemaDefinition& schema, const std::string& table,
                   const std::vector<std::string>& columns);
void addColumn(database::SchemaDefinition& schema, const std::string& table, database::ColumnDef column);

//! What a released version-1 file held: version 2 without the six record columns, the two
//! contact columns and ai_record_changes, with extraction_drafts (base_values included).
database::SchemaDefinition releasedV1Schema();
//! A pre-release version-1 file: as released, but extraction_drafts lacks base_values.
database::SchemaDefinition preReleaseV1Schema();

void createSchema(database::Session& session, const database::SchemaDefinition& schema);

//! One app.sqlite in its own temporary directory, written and read with plain handles.
class AppFile
{
public:
    AppFile();
    QString directory() const { return m_dir.path(); }
    std::string path() const;
    //! A plain handle on the file (no pragmas, no hooks).
    std::unique_ptr<database::Session> raw() const;

    //! Writes \a schema at \a version.
    void create(const database::SchemaDefinition& schema, int version);
    //! Runs statements on a plain handle.
    void exec(const std::vector<std::string>& statements) const;
    int userVersion() const;
    database::Rows select(const std::string& sql) const;
    int count(const std::string& table) const;
    bool hasTable(const std::string& name) const;
    bool hasEntity(const std::string& name) const;

    //! Opens through the app database's hooks: the open's error is thrown.
    void open(database::StatementProbe probe = {}) const;

    //! Everything a reader could tell apart: version, schema text and every row.
    std::string dump() const;
    //! Columns (name, type, not null, default, key) of every table, and the index texts.
    std::map<std::string, std::string> shape() const;

    //! A copy of this file in a new directory.
    std::unique_ptr<AppFile> copy() const;

private:
    QTemporaryDir m_dir;
};

} // namespace pellum::test

namespace pellum::test {

//! Six backend contacts that cover every branch of the contact resync, each with
//! remote_created_at 100, remote_updated_at 200 and local_updated_at 300:
//! "marked" (backed, tel), "pending" (needs_sync already 1), "unbacked" (remote_id ''),
//! "unreachable" (only a matrix identifier and a tel one with id 0), "deleted"
//! (deleted locally) and "whatsapp" (backed, whatsapp).
void seedContacts(const AppFile& file);

//! One contact as read back: needs_sync, local_updated_at, remote_created_at, remote_updated_at.
struct ContactState
{
    std::int64_t needsSync = 0;
    std::int64_t localUpdatedAt = 0;
    std::int64_t remoteCreatedAt = 0;
    std::int64_t remoteUpdatedAt = 0;
};
std::map<std::string, ContactState> contactStates(const AppFile& file);

std::int64_t nowMillis();

} // namespace pellum::test
