#pragma once

#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/FieldValue.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>

namespace pellum::collection {
class Record;
}

namespace pellum::extraction {

//! \brief What a refill fills in: the fields of a collection that records should get where
//! they hold nothing, and option fields whose stored options are no longer offered.
class ExtractionRefillTarget
{
public:
    using StaleOptions = std::map<QString, QSet<QString>>;

    ExtractionRefillTarget() = default;
    ExtractionRefillTarget(QString collection, QStringList fields, StaleOptions staleOptions = {});
    virtual ~ExtractionRefillTarget() = default;
    ExtractionRefillTarget(const ExtractionRefillTarget&) = default;
    ExtractionRefillTarget& operator=(const ExtractionRefillTarget&) = default;

    const QString& collection() const { return m_collection; }
    const QStringList& fields() const { return m_fields; }
    const StaleOptions& staleOptions() const { return m_staleOptions; }
    //! `fields`, then the keys of the stale options, without repeats.
    QStringList fieldUids() const;
    bool isEmpty() const { return fieldUids().isEmpty(); }
    //! {"collection", "fields", "stale_options": {field uid: [values, sorted]}}.
    collection::Json toJson() const;

    //! True when a field to fill is absent or empty on \a record, or a field with stale
    //! options still holds one of them.
    virtual bool needs(const collection::Record& record) const;
    //! Whether a drafted value of \a fieldUid may replace \a stored (null for none).
    bool allows(const QString& fieldUid, const collection::FieldValuePtr& stored) const;
    //! A select or status value whose option, or a multi-select value any of whose
    //! options, is in \a stale; never any other value.
    static bool holdsStale(const collection::FieldValuePtr& value, const QSet<QString>& stale);

private:
    QString m_collection;
    QStringList m_fields;
    StaleOptions m_staleOptions;
};

} // namespace pellum::extraction
