/*
 * Turns the uids, codes, numbers and instants held in values into text for display, using the
 * field and the environment that the caller passes. A lookup that misses gives a substitute: an
 * option's own uid, the placeholder name, or the symbol that locales use for a currency.
 * namesCurrency goes the other way and tests whether a text stands for a currency code.
 */
#include "services/collection/models/ValueTexts_p.h"

#include "core/utils/TextFormat.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/LlmForms.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/user/models/OrganisationUser.h"

namespace pellum::collection::valuetexts {

const std::vector<FieldSelectOption>& optionsOf(const SchemaField& field)
{
    // Static because a reference is returned, which has to stay valid after the call for fields
    // without options.
    static const std::vector<FieldSelectOption> none;
    const auto* options = dynamic_cast<const OptionsSchemaField*>(&field);
    return options ? options->options() : none;
}

QString optionLabel(const SchemaField& field, const QString& uid)
{
    auto hit = selectoptions::resolve(optionsOf(field), uid);
    return hit ? hit->second.label : uid;
}

QStringList optionLabels(const SchemaField& field, const QStringList& uids)
{
    QStringList out;
    for (const QString& uid : uids)
        out << optionLabel(field, uid);
    return out;
}

QString contactName(const QString& uid, const CollectionEnvironment& environment)
{
    auto contact = environment.contacts->contactByUid(uid);
    return contact ? contact->displayName : placeholderName(environment);
}

QString contactNameOrBlank(const QString& uid, const CollectionEnvironment& environment)
{
    // A blank uid gives no placeholder. The trimming serves this test only; contactName gets the
    // uid as it was given.
    return uid.trimmed().isEmpty() ? QString() : contactName(uid, environment);
}

QString memberName(const QString& uid, const CollectionEnvironment& environment)
{
    auto member = environment.memberByUid(uid);
    // A member whose full name is missing or empty is shown just like an unknown member.
    if (!member || !member->users.fullName || member->users.fullName->isEmpty())
        return placeholderName(environment);
    return *member->users.fullName;
}

QString formatNumber(double value, const CollectionEnvironment& environment, bool alwaysGroup)
{
    return utils::TextFormat::formatNumber(value, alwaysGroup, environment.countryCode());
}

std::optional<QString> currencySymbol(const QString& code, const CollectionEnvironment& environment)
{
    // currencies may be null; a symbol found there wins over the one from the locales.
    if (environment.currencies) {
        if (auto symbol = environment.currencies->currencySymbol(code))
            return symbol;
    }
    // Until the workspace's reference data holds the currency, the usual symbol of the
    // locales that use it.
    const QStringList& used = utils::TextFormat::currencySymbols(code);
    if (used.isEmpty())
        return std::nullopt;
    return used.constFirst();
}

bool namesCurrency(const QString& text, const QString& code, const CollectionEnvironment& environment)
{
    // Case is ignored for the code only, so " eur " names EUR, while a symbol must match exactly.
    const QString name = text.trimmed();
    if (name.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
        return true;
    if (const auto symbol = currencySymbol(code, environment); symbol && *symbol == name)
        return true;
    // The environment's symbol may differ from those of the locales, so each of the latter is
    // accepted as well.
    return utils::TextFormat::currencySymbols(code).contains(name);
}

QString shownDate(const SchemaField& field, utils::Instant date)
{
    // A field of another kind fails the cast and is shown by day only. The day is the local one:
    // 23:30 UTC falls on the next day for a user one hour ahead.
    const auto* dated = dynamic_cast<const DateSchemaField*>(&field);
    const bool withTime = dated && dated->dateType() == DateType::datetime;
    return valueread::localTime(date).toString(withTime ? QStringLiteral("dd/MM/yyyy HH:mm")
                                                        : QStringLiteral("dd/MM/yyyy"));
}

} // namespace pellum::collection::valuetexts
