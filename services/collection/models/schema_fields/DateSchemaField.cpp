#include "services/collection/models/schema_fields/DateSchemaField.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/schema_fields/SchemaText_p.h"

namespace pellum::collection {

using namespace schematext;

DateSchemaField::DateSchemaField(Common common, DateType dateType) : SchemaField(std::move(common)), m_dateType(dateType)
{
}

std::shared_ptr<DateSchemaField> DateSchemaField::fromConfig(Common common, const Json* config)
{
    DateType dateType = DateType::date;
    if (config) {
        if (auto text = jsonread::optionalText(*config, "dateType"))
            dateType = dateTypeFromValue(*text);
    }
    return std::make_shared<DateSchemaField>(std::move(common), dateType);
}

std::shared_ptr<const DateSchemaField> DateSchemaField::recordTime(const Collection& collection, bool updated,
                                                                   const CollectionEnvironment& environment)
{
    Common common;
    common.uid = QString::fromLatin1(updated ? kUpdatedTimeUid : kCreatedTimeUid);
    common.key = QLatin1Char('_') + common.uid;
    common.index = -1;
    common.collection = collection.uid();
    common.createdAt = collection.createdAt();
    common.name = environment.text(
        updated ? QStringLiteral("collections.field_types.updated_time") : QStringLiteral("collections.field_types.created_time"));
    return std::make_shared<DateSchemaField>(std::move(common), DateType::datetime);
}

bool DateSchemaField::isRecordTime() const
{
    return uid() == QLatin1String(kCreatedTimeUid) || uid() == QLatin1String(kUpdatedTimeUid);
}

Json DateSchemaField::kindConfigJson() const
{
    Json config = Json::object();
    config["dateType"] = s(storedValue(m_dateType));
    return config;
}

std::shared_ptr<SchemaField> DateSchemaField::withCommon(Common common) const
{
    return std::make_shared<DateSchemaField>(std::move(common), m_dateType);
}

std::shared_ptr<const DateSchemaField> DateSchemaField::copyWith(const Changes& changes,
                                                                 std::optional<DateType> dateType) const
{
    return std::make_shared<DateSchemaField>(changedCommon(changes), dateType.value_or(m_dateType));
}

utils::JsonSchema DateSchemaField::toJsonSchema(bool invert) const
{
    const bool withTime = m_dateType == DateType::datetime;
    auto bound = [](const QString& description, const char* pattern) {
        return JsonSchema(JsonParameterType::String,
                          JsonSchema::Fields().withDescription(s(description)).withPattern(pattern));
    };
    if (!invert) {
        const QString format = withTime ? QStringLiteral("YYYY-MM-DD HH:mm:ss") : QStringLiteral("YYYY-MM-DD");
        return bound(describedAs() + QStringLiteral(" (format: ") + format + QLatin1Char(')'),
                     withTime ? "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$" : "^\\d{4}-\\d{2}-\\d{2}$");
    }
    const QString format = withTime ? QStringLiteral("YYYY-MM-DD, or YYYY-MM-DD HH:mm[:ss]") : QStringLiteral("YYYY-MM-DD");
    const char* pattern = withTime ? "^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2})?)?$" : "^\\d{4}-\\d{2}-\\d{2}$";
    QString end = QStringLiteral("Latest ") + key() + QStringLiteral(", inclusive (format: ") + format + QStringLiteral(").");
    if (withTime)
        end += QStringLiteral(" A date alone covers that whole day.");
    return object(describedAs() + QStringLiteral(". Bounds are inclusive and in the user's local time."),
                  {{"start", bound(QStringLiteral("Earliest ") + key() + QStringLiteral(", inclusive (format: ") + format
                                       + QStringLiteral(")."),
                                   pattern)},
                   {"end", bound(end, pattern)}});
}

} // namespace pellum::collection
