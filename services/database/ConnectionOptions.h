#pragma once

#include "services/database/SchemaHooks.h"

#include <QtCore/QString>

#include <memory>
#include <string>
#include <vector>

namespace pellum::database {

//! \brief How a connection finds, sets up and opens its file.
struct ConnectionOptions
{
    //! The pragmas that let our handle and the native core's handles share one file:
    //! readers never block the writer, and a locked file is waited for up to 5 s.
    //!
    //! In WAL mode a commit is in the log once it returns, and the log outlives the
    //! process: a program killed at any moment finds every commit it made at its next
    //! start. Only a power cut can lose the last commits before a checkpoint, so a commit
    //! does not wait for the disk to flush the log (synchronous=NORMAL); a checkpoint still
    //! does, and the file is never left corrupt.
    static std::vector<std::string> sharedFileSetup()
    {
        return {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;", "PRAGMA busy_timeout=5000;"};
    }

    //! Connection name; the file is `<directory>/<name>.sqlite`.
    std::string name;
    QString directory;
    //! Run in order on every SQLite handle the connection opens, before any hook.
    std::vector<std::string> setupStatements = sharedFileSetup();
    //! Creation, upgrade and before-open steps; none for a file whose schema is not ours.
    std::shared_ptr<SchemaHooks> hooks;

    QString filePath() const { return directory + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".sqlite"); }
};

} // namespace pellum::database
