#pragma once

#include "features/collection/enums/FilterCondition.h"
#include "features/collection/filters/FilterPorts.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {

class CollectionScopeState;
class LocationPickerState;

//! \brief How a filter configuration page is opened by its host.
struct FilterConfigPageParams
{
    //! The filter to edit: an active filter, or the kept draft of a new one.
    FieldValuePtr filter;
    //! The field of a new filter chosen before the page opens; must be filterable.
    SchemaFieldPtr field;
    //! The compact layout, where a new filter applies at every change.
    bool compact = false;
    //! Whether the host can put another step in the page's place (`replaceWithList`).
    bool canReplace = false;
    //! Receives the draft of a new filter after every change.
    std::function<void(FieldValuePtr)> onDraftChanged;
};

//! \brief The state of one filter configuration page: the chosen field, condition and
//! inputs, how an existing filter or a draft is read back into them, when they hold a
//! value, the filter they build, and when it is applied.
//!
//! The page changes the active filters only through the scope's `upsertFilter` and
//! `removeFilter`. An existing filter, and a new one in the compact layout, applies at
//! every change of the inputs, each change a new load of the records of which the scope
//! applies only the newest; a new filter in the full layout waits for Apply.
class FilterConfigPageState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/field_editors/LocationPickerState.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the filter hosts")
    Q_PROPERTY(bool compact READ compact CONSTANT)
    Q_PROPERTY(bool isExisting READ isExisting CONSTANT)
    Q_PROPERTY(bool hasField READ hasField NOTIFY changed)
    Q_PROPERTY(int fieldKind READ fieldKindForQml NOTIFY changed)
    Q_PROPERTY(QString fieldName READ fieldName NOTIFY changed)
    Q_PROPERTY(QString fieldIcon READ fieldIcon NOTIFY changed)
    Q_PROPERTY(bool fieldIsUnreviewed READ fieldIsUnreviewed NOTIFY changed)
    Q_PROPERTY(QVariantList availableFields READ availableFieldsForQml NOTIFY changed)
    Q_PROPERTY(QVariantList conditions READ conditionsForQml NOTIFY changed)
    Q_PROPERTY(int condition READ conditionForQml NOTIFY changed)
    Q_PROPERTY(QString conditionLabel READ conditionLabel NOTIFY changed)
    Q_PROPERTY(bool showsConditionMenu READ showsConditionMenu NOTIFY changed)
    Q_PROPERTY(bool showsValue READ showsValue NOTIFY changed)
    Q_PROPERTY(bool multiInput READ multiInput NOTIFY changed)
    Q_PROPERTY(QString valueText READ valueText NOTIFY changed)
    Q_PROPERTY(QString maxText READ maxText NOTIFY changed)
    Q_PROPERTY(bool severalValues READ severalValues NOTIFY changed)
    Q_PROPERTY(QVariantList options READ optionsForQml NOTIFY changed)
    Q_PROPERTY(QString selectorText READ selectorText NOTIFY changed)
    Q_PROPERTY(bool selectorEmpty READ selectorEmpty NOTIFY changed)
    Q_PROPERTY(QString startDateText READ startDateText NOTIFY changed)
    Q_PROPERTY(QString endDateText READ endDateText NOTIFY changed)
    Q_PROPERTY(pellum::collection::LocationPickerState* place READ place NOTIFY changed)

public:
    //! \a scope must outlive the page.
    FilterConfigPageState(CollectionScopeState* scope, FilterPorts ports, FilterConfigPageParams params,
                          QObject* parent = nullptr);
    ~FilterConfigPageState() override;

    //! The fields a new filter may use: the filterable schema fields in schema order, the
    //! created-time, updated-time and unreviewed pseudo-fields, less every field that an
    //! active filter (the pseudo-filter too) already filters.
    static std::vector<SchemaFieldPtr> availableFields(const CollectionScopeState& scope, const FilterPorts& ports);
    //! The last instant of \a day for \a field: 23:59:59.999 local time for date-and-time
    //! fields, the day itself for fields of plain dates.
    static QDateTime endOfPickedDay(const SchemaField& field, QDate day);
    //! A number as an input shows it: the shortest form that reads back the same, a
    //! whole number with ".0".
    static QString numberText(double value);

    bool compact() const { return m_params.compact; }
    bool isExisting() const { return m_isExisting; }
    bool hasField() const { return m_field != nullptr; }
    const SchemaFieldPtr& field() const { return m_field; }
    QString fieldName() const;
    QString fieldIcon() const;
    bool fieldIsUnreviewed() const;
    //! The chosen condition, else the first of the field's kind; none without a field.
    std::optional<FilterCondition> condition() const;
    std::vector<FilterCondition> conditions() const;
    QString conditionLabel() const;
    bool showsConditionMenu() const { return conditions().size() >= 2; }
    //! Every kind but yes/no has a value input; nothing before a field is chosen.
    bool showsValue() const;
    //! Location, number or price `between`, date `isBetween`.
    bool multiInput() const;
    const QString& valueText() const { return m_valueText; }
    const QString& maxText() const { return m_maxText; }
    const std::optional<QString>& selectedValue() const { return m_selectedValue; }
    const QStringList& selectedValues() const { return m_selectedValues; }
    const std::optional<QDate>& startDate() const { return m_startDate; }
    const std::optional<QDate>& endDate() const { return m_endDate; }
    //! The option selector picks several values (not one).
    bool severalValues() const;
    //! { uid, label, checked } of every option, member or contact the field offers.
    QVariantList optionsForQml() const;
    //! The chosen labels in the options' order joined by ", ", or the placeholder.
    QString selectorText() const;
    bool selectorEmpty() const;
    QString startDateText() const;
    QString endDateText() const;
    LocationPickerState* place() const { return m_place; }

    //! Whether the inputs hold enough to build a filter; a draft needs only a field.
    bool hasValue(bool forDraft = false) const;
    //! The filter of the current inputs, or none.
    FieldValuePtr buildFilter(bool forDraft = false) const;

    // --- the user's choices ---

    //! New filters only: the field at \a index of `availableFields`; the inputs start over.
    Q_INVOKABLE void chooseField(int index);
    void chooseField(SchemaFieldPtr field);
    Q_INVOKABLE void chooseCondition(int condition);
    void chooseCondition(FilterCondition condition);
    //! One-value selector: sets it; several-values selector: ticks or unticks it.
    Q_INVOKABLE void chooseOption(const QString& uid);
    Q_INVOKABLE void setValueText(const QString& text);
    Q_INVOKABLE void setMaxText(const QString& text);
    //! A day picked in the date dialog for the start (or end) date.
    Q_INVOKABLE void pickDate(bool end, int year, int month, int day);
    //! { year, month, day } the date dialog opens on: the date, else today.
    Q_INVOKABLE QVariantMap dateToOpen(bool end) const;
    //! A place the search reported; no coordinates when its selection was removed.
    void setPlace(std::optional<double> latitude, std::optional<double> longitude, QString address);
    //! Apply of a new filter in the full layout.
    Q_INVOKABLE void applyFilter();
    //! Existing filters only.
    Q_INVOKABLE void deleteFilter();
    //! Back from the page without a change.
    Q_INVOKABLE void leave() { emit back(); }

signals:
    void changed();
    //! Leave the page.
    void back();
    //! Put the list of filters in the page's place.
    void replaceWithList();

private:
    std::optional<FieldType> kind() const;
    void initFromFilter(const FieldValue& filter);
    void resetInputs();
    void updateFilter();
    void upsert(FieldValuePtr filter);
    void remove(FieldValuePtr filter);
    void makePlaceSearch();
    struct Option
    {
        QString uid;
        QString label;
    };
    std::vector<Option> optionList() const;
    std::optional<double> numberIn(const QString& text) const;
    int fieldKindForQml() const { return m_field ? int(m_field->type()) : -1; }
    QVariantList availableFieldsForQml() const;
    QVariantList conditionsForQml() const;
    int conditionForQml() const { return condition() ? int(*condition()) : -1; }

    QPointer<CollectionScopeState> m_scope;
    FilterPorts m_ports;
    FilterConfigPageParams m_params;
    bool m_isExisting = false;
    SchemaFieldPtr m_field;
    std::optional<FilterCondition> m_condition;
    QString m_valueText;
    QString m_maxText;
    std::optional<QString> m_selectedValue;
    QStringList m_selectedValues;
    std::optional<QDate> m_startDate;
    std::optional<QDate> m_endDate;
    std::optional<double> m_latitude;
    std::optional<double> m_longitude;
    std::optional<QString> m_address;
    QPointer<LocationPickerState> m_place;
};

} // namespace pellum::collection
