#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace pellum::extraction {

//! \brief How chat texts for the model are written.
struct ReadChats
{
    //! \a time in local time as "d MMM y h:mm a" ("3 Mar 2025 4:07 PM"), in English
    //! whatever the system's language.
    static QString formatTime(const QDateTime& time);
};

} // namespace pellum::extraction
