/*
 * Writes a time in the local zone as English text with a 12-hour clock.
 */
#include "services/extraction/runner/ReadChats.h"

#include <QtCore/QLocale>

namespace pellum::extraction {

QString ReadChats::formatTime(const QDateTime& time)
{
    return QLocale(QLocale::English).toString(time.toLocalTime(), QStringLiteral("d MMM yyyy h:mm AP"));
}

} // namespace pellum::extraction
