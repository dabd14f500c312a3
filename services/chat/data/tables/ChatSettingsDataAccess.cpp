/*
 * Keeps plain chat settings as typed text in matrix_datas and sends the two secrets to the
 * credential store. Both typed setters go through write, which turns secret keys away, or through
 * removeKey when there is no value; setSecret accepts nothing but the secret keys. Table writes
 * pass through the shared write turn, reads do not. migrateSecrets brings secrets still found in
 * the table over to the store.
 */
#include "services/chat/data/tables/ChatSettingsDataAccess.h"

#include "core/errors/Errors.h"
#include "services/chat/data/tables/ChatStoreIo.h"
#include "services/chat/data/tables/TableStatements.h"
#include "services/database/Session.h"

namespace pellum::chat {

namespace {

//! Deletes with secure_delete on, then checkpoints so the WAL holds no copy either.
Future<void> secureDelete(database::Connection* matrix, std::string where, std::vector<database::Value> args)
{
    Future<void> pending = matrix->run([where = std::move(where), args = std::move(args)](database::Session& s) {
        // Has to precede the DELETE: SQLite overwrites deleted content with zeros only while this
        // setting is on.
        s.executeScript("PRAGMA secure_delete = ON;");
        s.execute("DELETE FROM matrix_datas" + where, args);
        // Comes last, since the log may still hold pages with the old content until they are
        // copied into the database and the log is truncated. SQLite cannot checkpoint inside the
        // connection's own open write transaction.
        s.select("PRAGMA wal_checkpoint(TRUNCATE)");
    });
    co_await pending;
}

} // namespace

// The comparison is exact and case-sensitive: "access_token" is a secret, "Access_Token" is not.
bool ChatSettingsDataAccess::isSecret(const QString& key)
{
    return key == QLatin1String(kAccessToken) || key == QLatin1String(kRecoveryKey);
}

Future<std::optional<QString>> ChatSettingsDataAccess::text(QString key)
{
    Future<std::vector<MatrixDataRow>> pending =
        io::read<MatrixDataRow>(&m_matrix, "SELECT * FROM matrix_datas WHERE \"key\" = ?", {database::Value(key)});
    const auto rows = co_await pending;
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front().value;
}

Future<void> ChatSettingsDataAccess::write(QString key, QString value, QString valueType)
{
    // Checked before the statement is built, so a refused value never reaches the table. The
    // message names the key and leaves the value out.
    if (isSecret(key))
        throw ArgumentError("Secrets are not kept in matrix_datas: " + key.toStdString());
    auto statement = statements::upsert(MatrixDatasCompanion::insert(key, value, valueType));
    database::Connection* matrix = &m_matrix;
    Future<void> done = m_turn.run([matrix, statement]() { return io::execute(matrix, statement); });
    co_await done;
}

Future<void> ChatSettingsDataAccess::removeKey(QString key)
{
    database::Statement statement{"DELETE FROM matrix_datas WHERE \"key\" = ?", {database::Value(key)}};
    database::Connection* matrix = &m_matrix;
    Future<void> done = m_turn.run([matrix, statement]() { return io::execute(matrix, statement); });
    co_await done;
}

Future<void> ChatSettingsDataAccess::setText(QString key, std::optional<QString> value)
{
    // An absent value deletes the row, whereas an empty string is stored and read back as an empty
    // string.
    Future<void> done = value ? write(key, *value, QStringLiteral("text")) : removeKey(key);
    co_await done;
}

Future<std::optional<bool>> ChatSettingsDataAccess::flag(QString key)
{
    Future<std::optional<QString>> pending = text(std::move(key));
    const auto stored = co_await pending;
    if (!stored)
        co_return std::nullopt;
    // "TRUE" reads as true, while "1" or "yes" reads as false. A missing row has already answered
    // std::nullopt, so callers can tell unset from false.
    co_return stored->toLower() == QLatin1String("true");
}

Future<void> ChatSettingsDataAccess::setFlag(QString key, std::optional<bool> value)
{
    Future<void> done = value ? write(key, *value ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("bool"))
                              : removeKey(key);
    co_await done;
}

Future<std::optional<QString>> ChatSettingsDataAccess::secret(QString key)
{
    // Looks in the store alone; a secret still lying in matrix_datas is not found until
    // migrateSecrets has moved it.
    Future<std::optional<QString>> pending = m_secrets.read(std::move(key));
    co_return co_await pending;
}

Future<void> ChatSettingsDataAccess::setSecret(QString key, std::optional<QString> value)
{
    if (!isSecret(key))
        throw ArgumentError("Not a chat secret: " + key.toStdString());
    Future<void> done = value ? m_secrets.write(key, *value) : m_secrets.remove(key);
    co_await done;
}

// With both rows present this answers 2, and a second run answers 0. If a run breaks off between
// storing and deleting, the row is still there and the next run moves it again.
Future<int> ChatSettingsDataAccess::migrateSecrets()
{
    int moved = 0;
    for (const char* key : {kAccessToken, kRecoveryKey}) {
        Future<std::vector<MatrixDataRow>> pending = io::read<MatrixDataRow>(
            &m_matrix, "SELECT * FROM matrix_datas WHERE \"key\" = ?", {database::Value(key)});
        const auto rows = co_await pending;
        if (rows.empty())
            continue;
        // Stored first: a failure here leaves the row, so the secret is never lost.
        Future<void> stored = m_secrets.write(QString::fromLatin1(key), rows.front().value);
        co_await stored;
        database::Connection* matrix = &m_matrix;
        std::string k = key;
        Future<void> deleted = m_turn.run([matrix, k]() {
            return secureDelete(matrix, " WHERE \"key\" = ?", {database::Value(k)});
        });
        co_await deleted;
        ++moved;
    }
    co_return moved;
}

// Rows go first, then the secrets. Removing an absent secret is no error, so the wipe can be
// repeated.
Future<void> ChatSettingsDataAccess::wipe()
{
    database::Connection* matrix = &m_matrix;
    Future<void> deleted = m_turn.run([matrix]() { return secureDelete(matrix, "", {}); });
    co_await deleted;
    for (const char* key : {kAccessToken, kRecoveryKey}) {
        Future<void> removed = m_secrets.remove(QString::fromLatin1(key));
        co_await removed;
    }
}

} // namespace pellum::chat
