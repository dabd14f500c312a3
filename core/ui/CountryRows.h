#pragma once

#include "core/utils/CountryInfoModel.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! One row of a country list: a letter header or a country.
struct CountryRow
{
    bool isHeader = false;
    QString label;
    utils::CountryInfoModel country;
};

//! \brief The rows of the country choosers, built from the loaded country list.
class CountryRows
{
public:
    CountryRows() = delete;

    //! Countries sorted by name (a missing name sorts as empty).
    static QList<utils::CountryInfoModel> sorted(QList<utils::CountryInfoModel> countries);
    //! The country picker's rows: a header before each new initial letter (taken from the
    //! name, else the code; "#" when empty), then "name (phoneCode)" rows.
    static QList<CountryRow> pickerRows(const QList<utils::CountryInfoModel>& countries);
    //! The phone input's rows: as the picker's, but a missing name heads under
    //! "Unknown"'s letter and an empty one under "U".
    static QList<CountryRow> phoneRows(const QList<utils::CountryInfoModel>& countries);
    //! The sheet's search: the name contains the query, the code equals it (both ignoring
    //! case), or the dial code contains it. A blank query keeps all.
    static QList<utils::CountryInfoModel> search(const QList<utils::CountryInfoModel>& sortedCountries,
                                                 const QString& query);
    //! "name (phoneCode)"; an absent dial code leaves the parentheses empty.
    static QString labelOf(const utils::CountryInfoModel& country);
    static QVariantMap toMap(const utils::CountryInfoModel& country);
    //! Shown in place of a missing flag in the phone input.
    static constexpr const char16_t* kUnknownFlag = u"\U0001F3F3\uFE0F";
};

//! \brief The country list for QML: loads it once and hands out rows and lookups.
//!
//! Rows are maps with the country's `code`, `name`, `phoneCode`, `flag`, `label` and
//! `isHeader`, plus the select popover's `value` (the country) and `leading` (the flag).
class CountryCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    explicit CountryCatalog(QObject* parent = nullptr);
    ~CountryCatalog() override;

    bool loaded() const { return m_loaded; }
    Q_INVOKABLE QVariantList pickerRows() const;
    //! As pickerRows' shape; a country without a flag leads with the white flag.
    Q_INVOKABLE QVariantList phoneRows() const;
    //! Rows of the sheet: countries only.
    Q_INVOKABLE QVariantList search(const QString& query) const;
    //! The first country row of \a rows whose code is \a code (trimmed, any case); failing
    //! that the first country row when \a orFirstCountry; otherwise nothing.
    Q_INVOKABLE QVariant rowWithCode(const QVariantList& rows, const QString& code, bool orFirstCountry) const;
    //! The country with \a code (trimmed, any case), or an empty map.
    Q_INVOKABLE QVariantMap country(const QString& code) const;

signals:
    void loadedChanged();

private:
    static QVariantList toList(const QList<CountryRow>& rows, const QString& missingFlag = QString());
    QList<utils::CountryInfoModel> m_sorted;
    bool m_loaded = false;
};

} // namespace pellum::ui
