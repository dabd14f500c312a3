#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

namespace pellum::database {

//! \brief The one directory that holds app.sqlite and matrix.sqlite: the platform's
//! application data location ($XDG_DATA_HOME/<organisation>/<application> on Linux).
class DatabaseDirectory
{
public:
    //! The directory; looked up on the first call and the same result (or failure) for
    //! every later call in this process.
    static Future<QString> get();
    //! The full path of \a fileName in the directory.
    static Future<QString> file(QString fileName);
    //! The lookup itself, uncached. Fails when the platform names no such location.
    static QString resolve();
};

} // namespace pellum::database
