#pragma once

#include <QtCore/QString>
#include <QtCore/QUuid>

namespace pellum::files {

// A fresh id for a file, a recording or a stored path: a UUID without braces.
inline QString newFileUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace pellum::files
