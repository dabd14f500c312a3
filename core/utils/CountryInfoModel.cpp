/*
 * Writes a country record as JSON or as display text, and hashes it. An absent optional is left
 * out of the JSON but shows as null in the display text. The hash mixes in the same fields that
 * equality compares, so a field added to one has to be added to the other.
 */
#include "core/utils/CountryInfoModel.h"

#include <QtCore/QHashFunctions>

#include <nlohmann/json.hpp>

namespace pellum::utils {

namespace {

void putText(nlohmann::ordered_json& out, const char* key, const std::optional<QString>& value)
{
    if (value)
        out[key] = value->toStdString();
}

QString orNull(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

QByteArray CountryInfoModel::toJson() const
{
    // The ordered type keeps insertion order, so the order of the statements below is the order of
    // the members in the text.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    putText(out, "name", name);
    out["code"] = code.toStdString();
    putText(out, "phone_code", phoneCode);
    putText(out, "currency_code", currencyCode);
    putText(out, "currency_symbol", currencySymbol);
    putText(out, "currency_name", currencyName);
    putText(out, "flag", flag);
    putText(out, "phone_example", phoneExample);
    if (maxPhoneLength)
        out["max_phone_length"] = *maxPhoneLength;
    out["draft"] = draft;
    return QByteArray::fromStdString(out.dump());
}

QString CountryInfoModel::toString() const
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside a name is not
    // substituted again.
    return QStringLiteral("CountryInfoModel(id: %1, code: %2, name: %3)")
        .arg(id ? QString::number(*id) : QStringLiteral("null"), code, orNull(name));
}

std::size_t qHash(const CountryInfoModel& country, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // The marker text makes an absent field hash differently from an empty one, as equality also
    // tells them apart.
    for (const std::optional<QString>* text :
         {&country.name, &country.phoneCode, &country.currencyCode, &country.currencySymbol, &country.currencyName,
          &country.flag, &country.phoneExample})
        seed = combine(seed, text->has_value() ? **text : QStringLiteral("\\0absent"));
    seed = combine(seed, country.code);
    // Absent and -1 hash alike; that is only a collision, since equality still separates them.
    seed = combine(seed, country.maxPhoneLength.value_or(-1));
    return combine(seed, country.draft);
}

} // namespace pellum::utils
