#pragma once

#include "services/collection/models/SchemaField.h"

namespace pellum::collection {

class Collection;
struct CollectionEnvironment;

//! \brief A date column, holding a day or a day with a time. Also the type of the two
//! record-time fields, which let filters treat creation and change times as dates.
class DateSchemaField final : public SchemaField
{
public:
    static constexpr const char* kCreatedTimeUid = "created_time";
    static constexpr const char* kUpdatedTimeUid = "updated_time";

    DateSchemaField(Common common, DateType dateType);
    //! "dateType" ("date"; an unknown text is date too).
    static std::shared_ptr<DateSchemaField> fromConfig(Common common, const Json* config);

    //! The record-time field of \a collection: uid "created_time" and key "_created_time"
    //! (or the "updated_" pair), index -1, datetime, the translated name. Never part of a
    //! collection's fields and never written.
    static std::shared_ptr<const DateSchemaField> recordTime(const Collection& collection, bool updated,
                                                              const CollectionEnvironment& environment);

    FieldType type() const override { return FieldType::date; }
    DateType dateType() const { return m_dateType; }
    bool isRecordTime() const;

    using SchemaField::copyWith;
    std::shared_ptr<const DateSchemaField> copyWith(const Changes& changes, std::optional<DateType> dateType) const;

    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    Json kindConfigJson() const override;
    std::shared_ptr<SchemaField> withCommon(Common common) const override;

private:
    DateType m_dateType;
};

} // namespace pellum::collection
