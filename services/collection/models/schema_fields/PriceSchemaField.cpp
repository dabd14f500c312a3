/*
 * Describes a price column as a JSON schema in one of two shapes: a value with an amount and a
 * currency, or a filter with an exact, minimum and maximum price. The settings live in the base
 * class, and both copying methods build a new field from them and leave the current one unchanged.
 * The prefix doubles as the currency, and whether it has visible text decides the wording of the
 * descriptions.
 */
#include "services/collection/models/schema_fields/PriceSchemaField.h"

#include "services/collection/models/schema_fields/SchemaText_p.h"

namespace pellum::collection {

using namespace schematext;

PriceSchemaField::PriceSchemaField(Common common, Settings settings)
    : QuantitySchemaField(std::move(common), std::move(settings))
{
}

std::shared_ptr<SchemaField> PriceSchemaField::withCommon(Common common) const
{
    return std::make_shared<PriceSchemaField>(std::move(common), m_settings);
}

std::shared_ptr<const PriceSchemaField> PriceSchemaField::copyWith(const Changes& changes,
                                                                   std::optional<bool> unique,
                                                                   std::optional<QString> prefix) const
{
    // The member pointer tells copyAs which affix to replace, so the suffix and the unit settings
    // carry over. Without a prefix argument the old prefix stays too.
    return copyAs<PriceSchemaField>(changes, unique, &Settings::prefix, prefix);
}

utils::JsonSchema PriceSchemaField::toJsonSchema(bool invert) const
{
    // A blank stored prefix counts as no currency, so the texts below never quote an empty one.
    const auto currency = shown(m_settings.prefix);
    const QString d = describedAs();
    if (invert) {
        const QString description =
            currency ? d + QStringLiteral(" Compared as plain numbers in ") + *currency
                           + QStringLiteral("; convert values given in other currencies.")
                     : d + QStringLiteral(" Compared as plain numbers; currency is ignored.");
        // None of the three is marked required, so a filter may name a single bound, as in {"min":
        // 10}.
        return object(description, {{"equals", number(QStringLiteral("Exact price for ") + key())},
                                    {"min", number(QStringLiteral("Minimum price for ") + key())},
                                    {"max", number(QStringLiteral("Maximum price for ") + key())}});
    }
    QString description = d;
    if (currency)
        description += QStringLiteral(" Prices in this field are kept in ") + *currency
                       + QStringLiteral(" unless the message clearly states another currency.");
    const QString currencyText =
        currency ? QStringLiteral("ISO currency code for ") + key() + QStringLiteral(". The field's currency is ")
                       + *currency + QStringLiteral("; pass its code unless the message states another.")
                 : QStringLiteral("Currency code for ") + key() + QStringLiteral(" (e.g., USD, EUR, INR)");
    // Unlike the filter, this form requires both parts. The pattern takes exactly three capital
    // letters: USD passes, usd and $ do not, so a field whose prefix is a symbol still needs the
    // code here.
    return object(description,
                  {{"amount", number(QStringLiteral("Price amount for ") + key(), true)},
                   {"currency", JsonSchema(JsonParameterType::String, JsonSchema::Fields()
                                                                          .withDescription(s(currencyText))
                                                                          .withRequired()
                                                                          .withPattern("^[A-Z]{3}$"))}});
}

} // namespace pellum::collection
