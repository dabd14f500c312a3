/*
 * Keeps the stored moment in local time beside a draft made of a header day, a calendar day and
 * time texts, and turns that draft into a new value on confirm. The host's values enter through
 * the constructor and setInputs, openPicker and selectDay move the draft, and confirm or dismiss
 * ends the picking. Saving does not touch m_date: the new value leaves through the callback, and
 * the shown date follows once the host passes that value back to setInputs.
 */
#include "features/collection/field_editors/DateWidgetState.h"

#include "features/collection/field_editors/FieldEditorSupport.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <chrono>

namespace pellum::collection {

namespace {

QDateTime localOfInstant(utils::Instant instant)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// Milliseconds since the epoch do not depend on the time zone, so a local time needs no conversion
// before it is stored.
utils::Instant instantOfLocal(const QDateTime& time)
{
    return utils::Instant(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// A null value and a value of another class both give no date, because the cast yields null for
// either.
std::optional<QDateTime> storedDate(const FieldValuePtr& value)
{
    if (const auto* date = dynamic_cast<const DateFieldValue*>(value.get()))
        return localOfInstant(date->date());
    return std::nullopt;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

DateWidgetState::DateWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                 std::optional<QString> entity, Now now, QObject* parent)
    : QObject(parent), m_field(std::move(field)), m_onChanged(std::move(onChanged)), m_entity(std::move(entity)),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); }))
{
    m_value = m_field ? FieldWidgets::handedOn(*m_field, value) : nullptr;
    m_date = storedDate(m_value);
    m_headerDate = m_date ? std::optional<QDate>(m_date->date()) : std::nullopt;
    // The clock is read once, so today's date and the starting time texts of an empty field come
    // from the same moment.
    const QDateTime now0 = m_now();
    m_today = now0.date();
    takeTimeOf(m_date ? *m_date : now0);
    // Set without the clamp of setSelectedDate: a stored day in 1850 stays here until openPicker
    // moves it to 1 January 1900.
    m_selectedDate = (m_date ? *m_date : now0).date();
}

bool DateWidgetState::datetime() const
{
    const auto* date = dynamic_cast<const DateSchemaField*>(m_field.get());
    return date && date->dateType() == DateType::datetime;
}

QString DateWidgetState::shownDate(const QDateTime& time, bool withTime)
{
    return QLocale().toString(time, withTime ? QStringLiteral("dd/MM/yyyy h:mm AP") : QStringLiteral("dd/MM/yyyy"));
}

QString DateWidgetState::displayText() const
{
    return m_date ? shownDate(*m_date, datetime()) : QString();
}

QString DateWidgetState::headerText() const
{
    return m_headerDate ? QLocale().toString(*m_headerDate, QStringLiteral("dd/MM/yyyy")) : QStringLiteral("DD/MM/YYYY");
}

void DateWidgetState::setHourText(const QString& text)
{
    if (text == m_hourText)
        return;
    m_hourText = text;
    emit timeChanged();
}

void DateWidgetState::setMinuteText(const QString& text)
{
    if (text == m_minuteText)
        return;
    m_minuteText = text;
    emit timeChanged();
}

void DateWidgetState::setAm(bool am)
{
    if (am == m_am)
        return;
    m_am = am;
    emit timeChanged();
}

void DateWidgetState::takeTimeOf(const QDateTime& time)
{
    const int hour = time.time().hour();
    // Hours 0 and 12 both read "12" and only m_am tells them apart; hour 13 becomes "01" with m_am
    // false.
    m_hourText = twoDigits(hour % 12 == 0 ? 12 : hour % 12);
    m_minuteText = twoDigits(time.time().minute());
    m_am = hour < 12;
    emit timeChanged();
}

void DateWidgetState::setHeaderDate(std::optional<QDate> day)
{
    if (day == m_headerDate)
        return;
    m_headerDate = day;
    emit headerChanged();
}

void DateWidgetState::setSelectedDate(QDate day)
{
    // The calendar covers its own range only; a stored day outside it opens on the nearest end.
    day = std::clamp(day, firstDate(), lastDate());
    if (day == m_selectedDate)
        return;
    m_selectedDate = day;
    emit selectedDateChanged();
}

void DateWidgetState::setInputs(SchemaFieldPtr field, FieldValuePtr value)
{
    value = field ? FieldWidgets::handedOn(*field, value) : nullptr;
    const std::optional<QDateTime> previous = m_date;
    // Compared before the move below, which leaves the parameter without its field.
    const bool fieldChanged = !sameFields(field, m_field);
    m_field = std::move(field);
    m_value = std::move(value);
    m_date = storedDate(m_value);
    // The same moment again leaves the header and the typed time texts alone, so a host refresh
    // does not undo an edit in progress. A changed field still signals, since datetime() and the
    // displayed format depend on it.
    if (m_date == previous) {
        if (fieldChanged)
            emit valueChanged();
        return;
    }
    emit valueChanged();
    setHeaderDate(m_date ? std::optional<QDate>(m_date->date()) : std::nullopt);
    if (m_date)
        takeTimeOf(*m_date);
    // An open calendar follows a value on another day.
    const QDate initial = (m_date ? *m_date : m_now()).date();
    // No value counts as today on both sides, so a first value dated today does not move an open
    // calendar away from the day the user picked.
    const QDate before = (previous ? *previous : m_now()).date();
    if (m_pickerOpen && initial != before)
        setSelectedDate(initial);
}

void DateWidgetState::openPicker()
{
    m_pickerOpen = true;
    setSelectedDate((m_date ? *m_date : m_now()).date());
    // The header starts on the calendar's day: today for an empty field.
    setHeaderDate(m_selectedDate);
}

void DateWidgetState::selectDay(QDate day)
{
    // Stops dates such as 30 February, which selectDate can build from its three numbers, before
    // they reach the clamp.
    if (!day.isValid())
        return;
    setSelectedDate(day);
    // Reads the clamped day back, so header and calendar agree: picking 3 May 2100 gives 1 January
    // 2100 in both.
    setHeaderDate(m_selectedDate);
}

void DateWidgetState::confirm()
{
    m_pickerOpen = false;
    const QDate day = m_selectedDate;
    if (datetime()) {
        // combinedDateTime takes its day from the header, not from the calendar, so the header has
        // to be set first.
        setHeaderDate(day);
        const std::optional<QDateTime> combined = combinedDateTime();
        if (!combined) {
            dismiss();
            return;
        }
        saveValue(*combined);
    } else {
        // A field without a time stores local midnight of the day and ignores the time texts.
        saveValue(QDateTime(day, QTime(0, 0)));
    }
}

void DateWidgetState::dismiss()
{
    m_pickerOpen = false;
    setHeaderDate(m_date ? std::optional<QDate>(m_date->date()) : std::nullopt);
}

std::optional<QDateTime> DateWidgetState::combinedDateTime() const
{
    if (!m_headerDate)
        return std::nullopt;
    bool ok = false;
    int hour = m_hourText.trimmed().toInt(&ok);
    if (!ok)
        hour = 12;
    int minute = m_minuteText.trimmed().toInt(&ok);
    if (!ok)
        minute = 0;
    // The remainder turns 12 into 0 before the half of the day is added: 12 AM gives 0, 12 PM
    // gives 12 and 3 PM gives 15. With 75 as the minute, 3 PM ends at 16:15.
    const int hourOfDay = hour % 12 + (m_am ? 0 : 12);
    return QDateTime(*m_headerDate, QTime(0, 0)).addSecs(qint64(hourOfDay) * 3600 + qint64(minute) * 60);
}

void DateWidgetState::saveValue(const QDateTime& time)
{
    // Confirming the moment that is already stored calls nobody back; an empty field has nothing
    // to compare and goes on to save.
    if (m_date && m_date->toMSecsSinceEpoch() == time.toMSecsSinceEpoch())
        return;
    const auto common = editors::commonFor("DateWidget", m_field, m_value, m_entity);
    if (!common)
        return;
    editors::deliver("DateWidget", m_onChanged, std::make_shared<DateFieldValue>(*common, instantOfLocal(time)));
}

} // namespace pellum::collection
