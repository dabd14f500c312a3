#pragma once

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

namespace pellum::dorvik::varnel {

//! \brief From when a read of chats starts.
enum class VarnelSpan
{
    //! What is new in each chat since each collection last read it.
    onlyNew,
    //! From the local midnight seven days before today.
    last7Days,
    //! From the local midnight thirty days before today.
    last30Days,
    //! From the local midnight of a chosen day.
    since,
};

//! "only_new", "last_7_days", "last_30_days" or "since".
QString varnelSpanValue(VarnelSpan span);
//! The span of a wire value; none for anything else.
std::optional<VarnelSpan> varnelSpanFromValue(const QString& value);

//! Where \a span starts, seen at \a now: none for `onlyNew` (and for `since` without
//! \a day); else the local midnight of today's date less 7 or 30 calendar days, or of
//! \a day. Months and years roll over on the calendar: the 3rd of March less seven days
//! is the 24th of February, or the 25th in a leap year.
std::optional<QDateTime> varnelSpanStart(VarnelSpan span, const QDateTime& now, std::optional<QDate> day = std::nullopt);

} // namespace pellum::dorvik::varnel
