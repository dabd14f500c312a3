/*
 * Shows the one stored option of a select or status field and hands on a different pick. The chip
 * is a cache: resolve() derives it from m_field and m_value and must run after either changes, as
 * the constructor and setInputs() do. optionChips() and optionList() keep no state and serve other
 * choice editors too.
 */
#include "features/collection/field_editors/SelectWidgetState.h"

#include "features/collection/field_editors/FieldEditorSupport.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"

namespace pellum::collection {

namespace {

// Leaves ticked at its default; optionList() sets it afterwards. An option without a color gets an
// empty string.
ChoiceChip chipOf(const ResolvedOption& resolved)
{
    ChoiceChip chip;
    chip.uid = resolved.second.uid;
    chip.label = resolved.second.label;
    chip.index = resolved.first;
    chip.color = resolved.second.color.value_or(QString());
    return chip;
}

const std::vector<FieldSelectOption>& optionsOf(const SchemaField* field)
{
    // Static, so the returned reference stays valid for a null field or one without options.
    // Otherwise the reference points into the field and lives no longer than it.
    static const std::vector<FieldSelectOption> none;
    const auto* options = dynamic_cast<const OptionsSchemaField*>(field);
    return options ? options->options() : none;
}

} // namespace

std::vector<ChoiceChip> optionChips(const SchemaField* field, const std::vector<QString>& uids)
{
    std::vector<ChoiceChip> out;
    for (const ResolvedOption& resolved : selectoptions::resolveAll(optionsOf(field), uids))
        out.push_back(chipOf(resolved));
    return out;
}

QList<ChoiceChip> optionList(const SchemaField* field, const std::function<bool(const QString&)>& ticked)
{
    QList<ChoiceChip> out;
    const std::vector<FieldSelectOption>& options = optionsOf(field);
    for (int i = 0; i < int(options.size()); ++i) {
        ChoiceChip chip = chipOf({i, options[std::size_t(i)]});
        chip.ticked = ticked(chip.uid);
        out.append(chip);
    }
    return out;
}

SelectWidgetState::SelectWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                     std::optional<QString> entity, QObject* parent)
    : QObject(parent), m_field(std::move(field)), m_onChanged(std::move(onChanged)), m_entity(std::move(entity))
{
    m_value = m_field ? FieldWidgets::handedOn(*m_field, value) : nullptr;
    resolve();
}

bool SelectWidgetState::status() const
{
    return m_field && m_field->type() == FieldType::status;
}

QString SelectWidgetState::storedUid() const
{
    const auto* stored = dynamic_cast<const StringFieldValue*>(m_value.get());
    return stored ? stored->text() : QString();
}

void SelectWidgetState::resolve()
{
    // Cleared first, so that an empty or unknown uid leaves no chip from the previous value.
    m_chip.reset();
    const QString uid = storedUid();
    if (uid.isEmpty())
        return;
    if (const auto resolved = selectoptions::resolve(optionsOf(m_field.get()), uid))
        m_chip = chipOf(*resolved);
}

QList<ChoiceChip> SelectWidgetState::options() const
{
    const QString stored = storedUid();
    // The emptiness check keeps an option with an empty uid from being ticked when nothing is
    // stored.
    return optionList(m_field.get(), [&stored](const QString& uid) { return !stored.isEmpty() && uid == stored; });
}

void SelectWidgetState::setInputs(SchemaFieldPtr field, FieldValuePtr value)
{
    if (!editors::takeInputs(m_field, m_value, std::move(field), std::move(value)))
        return;
    resolve();
    emit valueChanged();
}

void SelectWidgetState::choose(const QString& uid)
{
    // With "a" stored, picking "a" delivers nothing and picking "b" delivers a new value. The chip
    // does not move here; it follows once setInputs() brings the value back.
    if (!editable() || uid.isEmpty() || uid == storedUid())
        return;
    const char* editor = status() ? "StatusWidget" : "SingleSelectWidget";
    const auto common = editors::commonFor(editor, m_field, m_value, m_entity);
    if (!common)
        return;
    FieldValuePtr next;
    if (status())
        next = std::make_shared<StatusValue>(*common, uid);
    else
        next = std::make_shared<SelectFieldValue>(*common, uid);
    editors::deliver(editor, m_onChanged, std::move(next));
}

} // namespace pellum::collection
