/*
 * Edits one number or price as text and hands a new value to m_onChanged when the number really
 * changed. setEditText() keeps the text and restarts a wait; the end of that wait, finishEditing()
 * and the destructor all lead to save(), which parses the text and compares it with m_value.
 * save() never assigns m_value: a new value gets there through setInputs(), and later comparisons
 * use whatever was taken last.
 */
#include "features/collection/field_editors/NumberWidgetState.h"

#include "features/collection/field_editors/FieldEditorSupport.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "features/collection/field_editors/NumberEditText.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/schema_fields/QuantitySchemaField.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace pellum::collection {

namespace {

//! The unit of a new number: the default unit's id, else the first unit of the field's type.
std::optional<QString> newNumberUnit(const SchemaField* field, const CollectionEnvironment& environment)
{
    // A field that is no quantity field, or has units turned off, gives a number without a unit.
    const auto* quantity = dynamic_cast<const QuantitySchemaField*>(field);
    if (!quantity || !quantity->settings().hasUnit)
        return std::nullopt;
    const auto& settings = quantity->settings();
    // The default unit is JSON, so its shape is checked before reading, as get<std::string>()
    // throws on another type. An id of "kg" is used as it is; an id of 7 or "" falls through to
    // the first available unit.
    if (settings.defaultUnit && settings.defaultUnit->is_object()) {
        const auto id = settings.defaultUnit->find("id");
        if (id != settings.defaultUnit->end() && id->is_string() && !id->get<std::string>().empty())
            return QString::fromStdString(id->get<std::string>());
    }
    const std::vector<Unit> units = quantity->availableUnits(environment);
    if (units.empty())
        return std::nullopt;
    return units.front().id;
}

} // namespace

NumberWidgetState::NumberWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                     std::optional<QString> entity, FieldEditorPorts ports, QObject* parent)
    : QObject(parent), m_onChanged(std::move(onChanged)), m_entity(std::move(entity)), m_ports(std::move(ports))
{
    // The type is read before the field is moved from; after that only m_field may be used.
    m_price = field && field->type() == FieldType::price;
    m_field = std::move(field);
    m_value = m_field ? FieldWidgets::handedOn(*m_field, value) : nullptr;
    // A price needs the current workspace once a currency is asked for.
    if (m_price && m_ports.loadWorkspaces)
        m_ports.loadWorkspaces();
}

NumberWidgetState::~NumberWidgetState()
{
    // Saves without finishEditing(), so no signal is emitted during destruction. The callback can
    // therefore run while this object is going away.
    m_debounce.cancel();
    if (m_editing)
        save();
}

QString NumberWidgetState::displayText() const
{
    return m_value ? m_value->display(*m_ports.environment) : QString();
}

bool NumberWidgetState::empty() const
{
    return !m_value || FieldWidgets::isFieldValueEmpty(*m_value, *m_ports.environment);
}

QString NumberWidgetState::adornment() const
{
    const auto* quantity = dynamic_cast<const QuantitySchemaField*>(m_field.get());
    if (!quantity)
        return {};
    // A stored price in another currency than the field's shows its own, as its display does.
    if (const auto* price = m_price ? dynamic_cast<const PriceValue*>(m_value.get()) : nullptr)
        return price->currencyBefore(*m_ports.environment).trimmed();
    // A price takes the prefix and a number the suffix, matching the side adornmentBefore()
    // reports.
    const auto& affix = m_price ? quantity->settings().prefix : quantity->settings().suffix;
    return affix.value_or(QString()).trimmed();
}

void NumberWidgetState::setInputs(SchemaFieldPtr field, FieldValuePtr value)
{
    if (editors::takeInputs(m_field, m_value, std::move(field), std::move(value)))
        emit valueChanged();
}

void NumberWidgetState::setEditText(const QString& text)
{
    // Setting the same text again does not restart the wait.
    if (text == m_editText)
        return;
    m_editText = text;
    emit editTextChanged();
    // Typing "1", "12" and "125" with less than 500 ms between them saves only 125. The editing
    // check keeps text set in view mode from being saved.
    m_debounce.start(std::chrono::milliseconds(kSaveDelayMs), [this] {
        if (m_editing)
            save();
    });
}

void NumberWidgetState::startEditing()
{
    if (!editable() || m_editing)
        return;
    QString text;
    if (const auto* number = dynamic_cast<const NumberFieldValue*>(m_value.get()))
        text = numbertext::editText(number->number());
    else if (const auto* price = dynamic_cast<const PriceValue*>(m_value.get()))
        text = numbertext::editText(price->amount());
    // Written directly, not through setEditText(), so opening the box starts no save wait. The
    // text is in place before editing turns on; without a stored number it is empty.
    m_editText = text;
    emit editTextChanged();
    m_editing = true;
    emit editingChanged();
}

void NumberWidgetState::finishEditing()
{
    // Focus loss and a submit can both arrive for one edit; the second call stops here.
    if (!m_editing)
        return;
    m_debounce.cancel();
    save();
    m_editing = false;
    emit editingChanged();
}

QString NumberWidgetState::currencyCode() const
{
    // A stored price keeps its currency, whatever the workspace's country is now.
    if (const auto* price = dynamic_cast<const PriceValue*>(m_value.get()))
        return price->currency();
    try {
        const std::optional<QString> country = m_ports.workspaceCountry ? m_ports.workspaceCountry() : std::nullopt;
        if (country && m_ports.currencies) {
            if (const auto code = m_ports.currencies->currencyCodeForCountry(*country); code && !code->isEmpty())
                return *code;
        }
    } catch (const std::exception&) {
        // A failed lookup falls back like a missing currency.
    }
    return QString::fromLatin1(kFallbackCurrency);
}

void NumberWidgetState::save()
{
    // Text such as "" or "1,5" does not parse and leaves the stored value as it was.
    const std::optional<double> number = numbertext::parse(m_editText);
    if (!number)
        return;
    FieldValuePtr next;
    if (m_price) {
        const auto* stored = dynamic_cast<const PriceValue*>(m_value.get());
        const QString currency = currencyCode();
        // For a stored price currencyCode() returns its own currency, so the amount decides. Exact
        // comparison works because the edit text reads back to the same double: opening 12.5 and
        // leaving, or typing "12.50", delivers nothing.
        if (stored && stored->amount() == *number && stored->currency() == currency)
            return;
        const auto common = editors::commonFor("PriceWidget", m_field, m_value, m_entity);
        if (!common)
            return;
        next = std::make_shared<PriceValue>(*common, *number, currency);
    } else {
        const auto* stored = dynamic_cast<const NumberFieldValue*>(m_value.get());
        if (stored && stored->number() == *number)
            return;
        const auto common = editors::commonFor("NumberWidget", m_field, m_value, m_entity);
        if (!common)
            return;
        // A stored number passes on its unit, even when it has none; the field's unit is looked up
        // only for a first value.
        next = std::make_shared<NumberFieldValue>(*common, *number,
                                                  stored ? stored->unitId() : newNumberUnit(m_field.get(), *m_ports.environment));
    }
    editors::deliver(m_price ? "PriceWidget" : "NumberWidget", m_onChanged, std::move(next));
}

} // namespace pellum::collection
