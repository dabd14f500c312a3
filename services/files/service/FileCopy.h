#pragma once

#include <QtCore/QString>

namespace pellum::files {

//! Copies \a source to \a target in pieces, never holding the whole file. The target
//! appears only once complete (written beside it, then renamed into place); a failure
//! leaves whatever was at \a target before and throws RecoverableError.
void copyFile(const QString& source, const QString& target);

//! Renames \a source to \a target, replacing what is there. Across volumes, where a rename
//! cannot work, copies (as copyFile) and then deletes the source.
void moveFile(const QString& source, const QString& target);

} // namespace pellum::files
