/*
 * Creates the matrix schema with its version row, and refuses to change an existing file of
 * another version.
 */
#include "services/database/MatrixDatabaseHooks.h"

#include "core/errors/Errors.h"
#include "services/database/Session.h"
#include "services/database/schema/MatrixSchema.h"

namespace pellum::database {

int MatrixDatabaseHooks::schemaVersion() const
{
    return MatrixSchema::kCurrentVersion;
}

void MatrixDatabaseHooks::onCreate(Session& session)
{
    MatrixSchema::current().create([&session](const std::string& sql) { session.execute(sql); });
    // Follows create because the insert needs the kv table. Both run in the transaction of
    // openHandle, so a failure here also undoes the tables.
    seedCryptoStoreVersion(session);
}

void MatrixDatabaseHooks::onUpgrade(Session& session, int from, int to)
{
    (void)session;
    // Thrown before any statement of the step, and the surrounding transaction rolls back, so the
    // stored version stays as it was.
    throw StateError(refusalMessage(from, to));
}

void MatrixDatabaseHooks::seedCryptoStoreVersion(Session& session)
{
    // Replacing on conflict lets this run again on a file that onCreate has already seeded.
    session.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                    {Value("version"), Value(Value::Blob{MatrixSchema::kCryptoStoreVersion})});
}

std::string MatrixDatabaseHooks::refusalMessage(int from, int to)
{
    return "MatrixDatabase has no migration from " + std::to_string(from) + " to " + std::to_string(to)
        + ". This database holds Olm identity, megolm sessions and cross-signing keys \u2014 dropping tables here "
          "destroys key material and makes every historical encrypted message permanently undecryptable. Add an "
          "additive migration instead.";
}

} // namespace pellum::database
