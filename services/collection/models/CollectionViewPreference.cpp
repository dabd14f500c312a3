/*
 * Converts a saved view preference to and from JSON and makes changed copies of it. An unset entry
 * and an empty list stay distinct all the way through: reading "tableHidden": [] gives a set but
 * empty list, and writing it gives [] again, while an unset entry leaves no key.
 */
#include "services/collection/models/CollectionViewPreference.h"

#include "core/errors/Errors.h"
#include "services/collection/models/JsonRead_p.h"

namespace pellum::collection {

namespace {

std::optional<QStringList> optionalTexts(const Json& json, const char* key)
{
    const Json* list = jsonread::optionalArray(json, key);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const Json& item : *list) {
        // One item that is not a text rejects the whole list; nothing is skipped or converted.
        if (!item.is_string())
            throw FormatError(std::string("\"") + key + "\" must hold texts only");
        out << QString::fromStdString(item.get_ref<const std::string&>());
    }
    return out;
}

Json texts(const QStringList& list)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (const QString& item : list)
        out.push_back(item.toStdString());
    return out;
}

} // namespace

CollectionViewPreference CollectionViewPreference::fromJson(const Json& json)
{
    jsonread::object(json, "A view preference");
    CollectionViewPreference preference;
    preference.layout = jsonread::optionalText(json, "layout");
    preference.tableHidden = optionalTexts(json, "tableHidden");
    preference.galleryVisible = optionalTexts(json, "galleryVisible");
    return preference;
}

Json CollectionViewPreference::toJson() const
{
    Json out = Json::object();
    if (layout)
        out["layout"] = layout->toStdString();
    if (tableHidden)
        out["tableHidden"] = texts(*tableHidden);
    if (galleryVisible)
        out["galleryVisible"] = texts(*galleryVisible);
    return out;
}

CollectionViewPreference CollectionViewPreference::copyWith(std::optional<QStringList> galleryVisibleIds,
                                                            std::optional<QString> layoutName,
                                                            std::optional<QStringList> tableHiddenIds) const
{
    // Because none means "keep", this cannot clear an entry that is set; an empty list does
    // replace the old one.
    CollectionViewPreference copy = *this;
    if (galleryVisibleIds)
        copy.galleryVisible = std::move(galleryVisibleIds);
    if (layoutName)
        copy.layout = std::move(layoutName);
    if (tableHiddenIds)
        copy.tableHidden = std::move(tableHiddenIds);
    return copy;
}

} // namespace pellum::collection
