#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"
#include "services/dorvik/agents/RecordSearch.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {
struct CollectionEnvironment;
class FileOpening;
} // namespace pellum::collection

namespace pellum::assistant {

//! \brief The widths of a results table's columns in the space it is given.
struct RecordTableLayout
{
    //! The title column, then one per field column.
    std::vector<qreal> widths;
    //! The table's width: the larger of the widths' sum and the space.
    qreal width = 0;
    //! The columns need more than the space: the table scrolls sideways under the send
    //! column, which then shows its border.
    bool scrolls = false;
};

//! \brief Which fields a record search's results show and how a table of them is laid out;
//! shared by the results card's rows and its table.
class RecordSearchFields
{
public:
    static constexpr qreal kTableFrom = 520;
    static constexpr qreal kTitleWidth = 200;
    static constexpr qreal kSendWidth = 48;
    static constexpr int kMinColumns = 4;

    //! The fields a result shows: the collection's schema fields less its primary one, the
    //! filtered ones (\a filteredIds) first, each group in collection order, and only those
    //! that one of \a records holds a value in.
    static std::vector<collection::SchemaFieldPtr> shownFields(const collection::Collection& collection,
                                                               const std::vector<collection::Record>& records,
                                                               const QStringList& filteredIds,
                                                               const collection::CollectionEnvironment& environment);
    //! \a record's value for \a field; null when it has none or the value is empty.
    static collection::FieldValuePtr valueOf(const collection::Record& record, const collection::SchemaField& field,
                                             const collection::CollectionEnvironment& environment);
    //! The table's columns: the first max(4, \a filteredCount) of \a shown.
    static std::vector<collection::SchemaFieldPtr> tableColumns(const std::vector<collection::SchemaFieldPtr>& shown,
                                                                int filteredCount);
    //! The width a column of \a type takes: 180 for people, contacts, files and multi-select,
    //! 220 for location and text, 130 for the rest.
    static qreal columnWidth(collection::FieldType type);
    //! The widths of the title column and \a columns in \a available (the send column's 48
    //! taken off): kept and scrolling when they need more, else the last one widened to fill.
    static RecordTableLayout tableLayout(const std::vector<collection::SchemaFieldPtr>& columns, qreal available);
    //! One result row as the views take it: "uid", "title", "reviewed", "values" (up to three
    //! of \a shown, a number with its field's name) and "cells" (one per \a table column).
    static QVariantMap rowOf(const collection::Record& record, const collection::Collection& collection,
                             const std::vector<collection::SchemaFieldPtr>& shown,
                             const std::vector<collection::SchemaFieldPtr>& table,
                             const collection::CollectionEnvironment& environment);
};

//! \brief One results card's rows: the loaded preview, or one load of it, or the failure.
//!
//! A card starts loaded when its search has loaded its matches already (the search tool
//! does for its report to the model); otherwise it loads them once. It never returns to
//! loading; a load that ends after the card went away changes nothing.
class RecordSearchCardState : public QObject
{
    Q_OBJECT
    //! "loading", "loaded" or "failed".
    Q_PROPERTY(QString phase READ phaseText NOTIFY changed)
    Q_PROPERTY(QString collectionName READ collectionName CONSTANT)
    Q_PROPERTY(QString collectionUid READ collectionUid CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    //! The trace of the answer that made the search; "" when unknown. What the card opens is
    //! reported under it.
    Q_PROPERTY(QString traceId READ traceId NOTIFY changed)
    Q_PROPERTY(qreal loadingHeight READ loadingHeight CONSTANT)
    Q_PROPERTY(int moreCount READ moreCount NOTIFY changed)
    //! The loaded records: maps with "uid", "title", "reviewed" (false for a draft),
    //! "values" (the first three shown values as texts, a number's with its field's name),
    //! "cells" (one text per table column) and "cover" (a recordCoverInfo).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    //! Whether a loaded record has a cover: only then do the rows and the table keep room
    //! for one.
    Q_PROPERTY(bool hasCovers READ hasCovers NOTIFY changed)
    //! The table's header: the primary field's name (empty without one), then each column's.
    Q_PROPERTY(QStringList columnNames READ columnNames NOTIFY changed)

public:
    enum class Phase { loading, loaded, failed };

    //! \a environment writes the values; without one the rows show titles only. \a opening
    //! finds the covers' pictures; without one only the addresses the files recorded.
    explicit RecordSearchCardState(dorvik::RecordSearch search,
                                   std::shared_ptr<const collection::CollectionEnvironment> environment = nullptr,
                                   std::shared_ptr<const collection::FileOpening> opening = nullptr,
                                   QObject* parent = nullptr);

    QString phaseText() const;
    QString collectionName() const { return m_search.collection().name(); }
    QString collectionUid() const { return m_search.collection().uid(); }
    int count() const { return m_search.count(); }
    QString traceId() const { return m_traceId; }
    void setTraceId(const QString& traceId);
    QVariantList rows() const;
    bool hasCovers() const;
    QStringList columnNames() const;
    //! The table's column widths in \a width: a map with "widths", "width" and "scrolls".
    Q_INVOKABLE QVariantMap tableLayout(qreal width) const;

    Phase phase() const { return m_phase; }
    const std::vector<collection::Record>& records() const { return m_records; }
    const dorvik::RecordSearch& search() const { return m_search; }
    //! The loading area's height: 52 for each row to come, at most five.
    qreal loadingHeight() const;
    //! The matches the show-more row names (count less the five shown); 0 for no row, also
    //! while loading and after a failure.
    int moreCount() const;

signals:
    void changed();

private:
    void load();

    //! The filtered fields' uids.
    QStringList filteredIds() const;
    std::vector<collection::SchemaFieldPtr> shownFields() const;
    std::vector<collection::SchemaFieldPtr> columns() const;

    dorvik::RecordSearch m_search;
    std::shared_ptr<const collection::CollectionEnvironment> m_environment;
    std::shared_ptr<const collection::FileOpening> m_opening;
    Phase m_phase = Phase::loading;
    std::vector<collection::Record> m_records;
    QString m_traceId;
};

} // namespace pellum::assistant
