/*
 * Reads, writes, creates and hashes select options, and finds them in an option list by uid or by
 * value. The lookups scan from the front and return copies with their position, so a result stays
 * valid when the list changes later.
 */
#include "services/collection/models/FieldSelectOption.h"

#include "services/collection/models/JsonRead_p.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QUuid>

namespace pellum::collection {

FieldSelectOption FieldSelectOption::fromJson(const Json& json)
{
    jsonread::object(json, "An option");
    FieldSelectOption option;
    option.uid = jsonread::text(json, "uid");
    option.label = jsonread::text(json, "label");
    option.value = jsonread::text(json, "value");
    option.category = jsonread::optionalText(json, "category");
    option.color = jsonread::optionalText(json, "color");
    return option;
}

Json FieldSelectOption::toJson() const
{
    Json out = Json::object();
    out["uid"] = uid.toStdString();
    out["label"] = label.toStdString();
    out["value"] = value.toStdString();
    // Unset texts leave their key out instead of writing null.
    if (category)
        out["category"] = category->toStdString();
    if (color)
        out["color"] = color->toStdString();
    return out;
}

FieldSelectOption FieldSelectOption::create(std::optional<QString> color, QString label, QString value)
{
    FieldSelectOption option;
    // Each call makes a new random uid, so two options created with the same label and value still
    // compare unequal.
    option.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    option.label = std::move(label);
    option.value = std::move(value);
    option.color = std::move(color);
    return option;
}

std::size_t qHash(const FieldSelectOption& option, std::size_t seed)
{
    // The has_value() flags separate an unset text from a set but empty one, as equality does;
    // value_or alone would hash both alike.
    return qHashMulti(seed, option.uid, option.label, option.value, option.category.value_or(QString()),
                      option.category.has_value(), option.color.value_or(QString()), option.color.has_value());
}

namespace selectoptions {

std::optional<ResolvedOption> resolve(const std::vector<FieldSelectOption>& options, const QString& stored)
{
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].uid == stored)
            return ResolvedOption(static_cast<int>(i), options[i]);
    }
    return std::nullopt;
}

std::optional<ResolvedOption> resolveByValue(const std::vector<FieldSelectOption>& options, const QString& value)
{
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == value)
            return ResolvedOption(static_cast<int>(i), options[i]);
    }
    return std::nullopt;
}

std::vector<ResolvedOption> resolveAll(const std::vector<FieldSelectOption>& options,
                                       const std::vector<QString>& stored)
{
    std::vector<ResolvedOption> out;
    for (const QString& value : stored) {
        // A uid stored twice yields its option twice, and unknown uids are skipped. The result can
        // therefore be shorter than `stored`, so positions in the two lists need not match.
        if (auto hit = resolve(options, value))
            out.push_back(std::move(*hit));
    }
    return out;
}

} // namespace selectoptions

} // namespace pellum::collection
