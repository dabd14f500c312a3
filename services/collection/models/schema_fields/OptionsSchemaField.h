#pragma once

#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/SchemaField.h"

#include <vector>

namespace pellum::collection {

//! \brief What select, multi-select and status columns share: their options in display
//! order. Records hold option uids; these kinds compare their options too.
class OptionsSchemaField : public SchemaField
{
public:
    const std::vector<FieldSelectOption>& options() const { return m_options; }

    //! "options" (empty); each element strict as FieldSelectOption::fromJson.
    static std::vector<FieldSelectOption> readOptions(const Json* config);

    //! A copy of the same kind with other options.
    using SchemaField::copyWith;
    std::shared_ptr<const OptionsSchemaField> copyWith(const Changes& changes,
                                                       std::optional<std::vector<FieldSelectOption>> options) const;

protected:
    OptionsSchemaField(Common common, std::vector<FieldSelectOption> options);

    Json kindConfigJson() const override;
    bool sameKindSettings(const SchemaField& other) const override;
    virtual std::shared_ptr<OptionsSchemaField> withOptions(Common common, std::vector<FieldSelectOption> options) const = 0;
    std::shared_ptr<SchemaField> withCommon(Common common) const override;

    std::vector<FieldSelectOption> m_options;
};

//! \brief A column holding one option.
class SelectSchemaField final : public OptionsSchemaField
{
public:
    SelectSchemaField(Common common, std::vector<FieldSelectOption> options);
    FieldType type() const override { return FieldType::select; }
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<OptionsSchemaField> withOptions(Common common, std::vector<FieldSelectOption> options) const override;
};

//! \brief A column holding any number of options.
class MultiSelectSchemaField final : public OptionsSchemaField
{
public:
    MultiSelectSchemaField(Common common, std::vector<FieldSelectOption> options);
    FieldType type() const override { return FieldType::multiSelect; }
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<OptionsSchemaField> withOptions(Common common, std::vector<FieldSelectOption> options) const override;
    std::size_t kindHash() const override;
};

//! \brief A column holding one status, an option of its own list.
class StatusSchemaField final : public OptionsSchemaField
{
public:
    StatusSchemaField(Common common, std::vector<FieldSelectOption> options);
    FieldType type() const override { return FieldType::status; }
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<OptionsSchemaField> withOptions(Common common, std::vector<FieldSelectOption> options) const override;
};

} // namespace pellum::collection
