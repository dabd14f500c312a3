#include "services/extraction/models/ExtractionRefillTarget.h"

#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::extraction {

namespace refill_target {

collection::FieldValuePtr valueOf(const collection::Record& record, const QString& fieldUid)
{
    for (const collection::FieldValuePtr& value : record.values())
        if (value->fieldUid() == fieldUid)
            return value;
    return nullptr;
}

} // namespace refill_target

ExtractionRefillTarget::ExtractionRefillTarget(QString collection, QStringList fields, StaleOptions staleOptions)
    : m_collection(std::move(collection)), m_fields(std::move(fields)), m_staleOptions(std::move(staleOptions))
{
}

QStringList ExtractionRefillTarget::fieldUids() const
{
    QStringList out;
    for (const QString& uid : m_fields)
        if (!out.contains(uid))
            out << uid;
    for (const auto& [uid, stale] : m_staleOptions)
        if (!out.contains(uid))
            out << uid;
    return out;
}

collection::Json ExtractionRefillTarget::toJson() const
{
    collection::Json fields = collection::Json::array();
    for (const QString& uid : m_fields)
        fields.push_back(uid.toStdString());
    collection::Json stale = collection::Json::object();
    for (const auto& [uid, values] : m_staleOptions) {
        QStringList sorted(values.begin(), values.end());
        sorted.sort();
        collection::Json list = collection::Json::array();
        for (const QString& value : sorted)
            list.push_back(value.toStdString());
        stale[uid.toStdString()] = std::move(list);
    }
    return collection::Json{{"collection", m_collection.toStdString()}, {"fields", std::move(fields)},
                            {"stale_options", std::move(stale)}};
}

bool ExtractionRefillTarget::needs(const collection::Record& record) const
{
    for (const QString& uid : m_fields) {
        const collection::FieldValuePtr value = refill_target::valueOf(record, uid);
        if (!value || ExtractionUpdateFilter::isEmptyValue(*value))
            return true;
    }
    for (const auto& [uid, stale] : m_staleOptions)
        if (holdsStale(refill_target::valueOf(record, uid), stale))
            return true;
    return false;
}

bool ExtractionRefillTarget::allows(const QString& fieldUid, const collection::FieldValuePtr& stored) const
{
    if (!fieldUids().contains(fieldUid))
        return false;
    if (m_fields.contains(fieldUid) && (!stored || ExtractionUpdateFilter::isEmptyValue(*stored)))
        return true;
    const auto stale = m_staleOptions.find(fieldUid);
    return stale != m_staleOptions.end() && holdsStale(stored, stale->second);
}

bool ExtractionRefillTarget::holdsStale(const collection::FieldValuePtr& value, const QSet<QString>& stale)
{
    if (!value)
        return false;
    if (dynamic_cast<const collection::SelectFieldValue*>(value.get())
        || dynamic_cast<const collection::StatusValue*>(value.get()))
        return stale.contains(static_cast<const collection::StringFieldValue&>(*value).text());
    if (const auto* many = dynamic_cast<const collection::MultiSelectFieldValue*>(value.get()))
        return std::any_of(many->uids().begin(), many->uids().end(),
                           [&stale](const QString& option) { return stale.contains(option); });
    return false;
}

} // namespace pellum::extraction
