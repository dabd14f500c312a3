#pragma once

#include "services/collection/models/SchemaField.h"
#include "services/collection/models/ValidationScheme.h"

namespace pellum::collection {

//! \brief A text column, optionally held to an e-mail, link or pattern rule.
class TextSchemaField final : public SchemaField
{
public:
    struct Settings
    {
        std::optional<ValidationScheme> validation;
        std::optional<QString> prefix;
        std::optional<QString> suffix;
    };

    TextSchemaField(Common common, Settings settings);

    //! "format" (an unparsable rule means none), "prefix", "suffix".
    static std::shared_ptr<TextSchemaField> fromConfig(Common common, const Json* config);

    FieldType type() const override { return FieldType::text; }
    const Settings& settings() const { return m_settings; }
    bool isEmail() const { return m_settings.validation && m_settings.validation->isEmail(); }
    bool isUrl() const { return m_settings.validation && m_settings.validation->isUrl(); }

    using SchemaField::copyWith;
    std::shared_ptr<const TextSchemaField> copyWith(const Changes& changes, std::optional<bool> unique,
                                                    std::optional<std::optional<ValidationScheme>> validation) const;

    utils::JsonSchema toJsonSchema(bool invert = false) const override;
    //! The value form is normalised first (normaliseLlmText); the filter form is not.
    std::shared_ptr<const FieldValue> parseLlmValue(const Json& output, const QString& entity,
                                                    const CollectionEnvironment& environment,
                                                    bool invert = false) const override;

    //! Model output in the value form as it is stored: its text (other JSON as JSON text);
    //! a link trimmed and given "https://" unless it starts with "http://" or "https://"
    //! (case-sensitive), an e-mail address trimmed and lower-cased.
    QString normaliseLlmText(const Json& output) const;

protected:
    Json kindConfigJson() const override;
    std::shared_ptr<SchemaField> withCommon(Common common) const override;

private:
    Settings m_settings;
};

} // namespace pellum::collection
