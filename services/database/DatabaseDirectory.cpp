/*
 * Looks up the application data directory once per process and builds file paths from the cached
 * result.
 */
#include "services/database/DatabaseDirectory.h"

#include "services/database/DatabaseError.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace pellum::database {

QString DatabaseDirectory::resolve()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty())
        throw DatabaseError("No application data directory on this system");
    return location;
}

Future<QString> DatabaseDirectory::get()
{
    // The lambda turns an exception into a failed Future because a static whose initialiser throws
    // stays uninitialised, and the next call would repeat the lookup.
    static const Future<QString> kDirectory = []() {
        try {
            return Future<QString>::ready(resolve());
        } catch (...) {
            return Future<QString>::failed(std::current_exception());
        }
    }();
    return kDirectory;
}

Future<QString> DatabaseDirectory::file(QString fileName)
{
    const QString directory = co_await get();
    co_return directory + QDir::separator() + fileName;
}

} // namespace pellum::database
