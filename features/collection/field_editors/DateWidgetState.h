#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

//! \brief The date editor: the value as "dd/MM/yyyy" (or "dd/MM/yyyy h:mm AP" for a
//! date-time field) and, when editable, a picker with a header, a month calendar and,
//! for date-time fields, a 12-hour time editor.
//!
//! The calendar's day and the header follow each tap; nothing is saved until the picker
//! closes with a day. Closing without one (Clear, a tap outside, a dismissed sheet) puts
//! the stored day back in the header. The hour and minute texts are read only when a day
//! is saved: an unreadable hour counts as 12, an unreadable minute as 0, and a minute of
//! 60 or more carries into the following hours.
class DateWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(QString displayText READ displayText NOTIFY valueChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY valueChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    Q_PROPERTY(bool datetime READ datetime NOTIFY valueChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY headerChanged)
    Q_PROPERTY(QString hourText READ hourText WRITE setHourText NOTIFY timeChanged)
    Q_PROPERTY(QString minuteText READ minuteText WRITE setMinuteText NOTIFY timeChanged)
    Q_PROPERTY(bool am READ am WRITE setAm NOTIFY timeChanged)
    // The calendar's day and today as numbers (month from 1): QML's Date would move a day
    // across time zones.
    Q_PROPERTY(int selectedYear READ selectedYear NOTIFY selectedDateChanged)
    Q_PROPERTY(int selectedMonth READ selectedMonth NOTIFY selectedDateChanged)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY selectedDateChanged)
    Q_PROPERTY(int todayYear READ todayYear CONSTANT)
    Q_PROPERTY(int todayMonth READ todayMonth CONSTANT)
    Q_PROPERTY(int todayDay READ todayDay CONSTANT)

public:
    using OnChanged = std::function<void(FieldValuePtr)>;
    using Now = std::function<QDateTime()>;

    //! \a now gives the local time (the current time when empty).
    DateWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged, std::optional<QString> entity,
                    Now now = {}, QObject* parent = nullptr);

    QString displayText() const;
    bool empty() const { return !m_date; }
    bool editable() const { return bool(m_onChanged); }
    bool datetime() const;
    //! The header's day: "dd/MM/yyyy", or "DD/MM/YYYY" while no day is chosen.
    QString headerText() const;
    const QString& hourText() const { return m_hourText; }
    const QString& minuteText() const { return m_minuteText; }
    bool am() const { return m_am; }
    void setHourText(const QString& text);
    void setMinuteText(const QString& text);
    void setAm(bool am);
    QDate selectedDate() const { return m_selectedDate; }
    QDate today() const { return m_today; }
    int selectedYear() const { return m_selectedDate.year(); }
    int selectedMonth() const { return m_selectedDate.month(); }
    int selectedDay() const { return m_selectedDate.day(); }
    int todayYear() const { return m_today.year(); }
    int todayMonth() const { return m_today.month(); }
    int todayDay() const { return m_today.day(); }
    static QDate firstDate() { return QDate(1900, 1, 1); }
    static QDate lastDate() { return QDate(2100, 1, 1); }
    //! The header's day, or none.
    std::optional<QDate> headerDate() const { return m_headerDate; }

    //! New inputs from the host: a value on another moment moves the header and the time
    //! editor to it; an open calendar moves to a new day.
    void setInputs(SchemaFieldPtr field, FieldValuePtr value);

    //! The picker opens: the calendar starts on the stored day, or today without one.
    Q_INVOKABLE void openPicker();
    //! A day tapped in the calendar.
    void selectDay(QDate day);
    //! The same, from the calendar (month from 1).
    Q_INVOKABLE void selectDate(int year, int month, int day) { selectDay(QDate(year, month, day)); }
    //! "OK": closes with the calendar's day and saves it.
    Q_INVOKABLE void confirm();
    //! Closed without a day: the header shows the stored day again.
    Q_INVOKABLE void dismiss();

    //! The day with the time editor's hour, minute and half of the day; none without a day.
    std::optional<QDateTime> combinedDateTime() const;
    //! "dd/MM/yyyy" or "dd/MM/yyyy h:mm AP" of \a time in the current locale.
    static QString shownDate(const QDateTime& time, bool withTime);

signals:
    void valueChanged();
    void headerChanged();
    void timeChanged();
    void selectedDateChanged();

private:
    void setHeaderDate(std::optional<QDate> day);
    void setSelectedDate(QDate day);
    void takeTimeOf(const QDateTime& time);
    void saveValue(const QDateTime& time);

    SchemaFieldPtr m_field;
    FieldValuePtr m_value;
    OnChanged m_onChanged;
    std::optional<QString> m_entity;
    Now m_now;
    //! The stored moment, local.
    std::optional<QDateTime> m_date;
    std::optional<QDate> m_headerDate;
    QString m_hourText;
    QString m_minuteText;
    bool m_am = true;
    QDate m_today;
    QDate m_selectedDate;
    bool m_pickerOpen = false;
};

} // namespace pellum::collection
