/*
 * Prepares the matches of a record search for display, both as short rows and as a table. The card
 * state takes a preview that is already loaded or starts a single load, and from then on works out
 * rows, header and widths anew on each call. The static helpers first pick and order the fields
 * worth showing, then cut the table's columns from the front of that list. Cells, header names and
 * widths all come from this one column list, which keeps them lined up.
 */
#include "features/assistant/state/RecordSearchCardState.h"

#include "core/errors/Errors.h"
#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/extensions/RecordDisplay.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "features/collection/field_editors/FileOpening.h"
#include "features/collection/views/RecordCard.h"
#include "services/collection/models/CollectionEnvironment.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

#include <algorithm>
#include <numeric>

namespace pellum::assistant {

using collection::FieldType;
using collection::SchemaFieldPtr;

std::vector<SchemaFieldPtr> RecordSearchFields::shownFields(const collection::Collection& collection,
                                                            const std::vector<collection::Record>& records,
                                                            const QStringList& filteredIds,
                                                            const collection::CollectionEnvironment& environment)
{
    std::vector<SchemaFieldPtr> filtered;
    std::vector<SchemaFieldPtr> others;
    const QString primary = collection.primaryFieldUid().value_or(QString());
    for (const collection::CollectionFieldItem& item : collection::CollectionFieldItem::buildList(collection)) {
        const SchemaFieldPtr& field = item.schemaField();
        if (item.isSystem() || !field || field->uid() == primary)
            continue;
        (filteredIds.contains(field->uid()) ? filtered : others).push_back(field);
    }
    // Filtered fields must lead, because tableColumns keeps the front of the list. Fields A, B, C,
    // D with a filter on C become C, A, B, D.
    filtered.insert(filtered.end(), others.begin(), others.end());
    std::vector<SchemaFieldPtr> shown;
    for (const SchemaFieldPtr& field : filtered) {
        // A field that no record holds a value in is dropped even when it was filtered on, so
        // fewer filtered fields may be shown than were asked for.
        const bool held = std::any_of(records.begin(), records.end(), [&](const collection::Record& record) {
            return valueOf(record, *field, environment) != nullptr;
        });
        if (held)
            shown.push_back(field);
    }
    return shown;
}

collection::FieldValuePtr RecordSearchFields::valueOf(const collection::Record& record, const collection::SchemaField& field,
                                                      const collection::CollectionEnvironment& environment)
{
    for (const collection::FieldValuePtr& value : record.values()) {
        // The first value of the field decides: if it is empty the answer is null, and later
        // values are not looked at.
        if (value && value->field() && value->field()->uid() == field.uid())
            return collection::FieldWidgets::isFieldValueEmpty(field, *value, environment) ? nullptr : value;
    }
    return nullptr;
}

std::vector<SchemaFieldPtr> RecordSearchFields::tableColumns(const std::vector<SchemaFieldPtr>& shown, int filteredCount)
{
    // With 7 shown fields, 2 filtered ones give 4 columns and 6 give 6. With only 3 shown, the min
    // below keeps the range inside the list.
    const std::size_t take = static_cast<std::size_t>(std::max(kMinColumns, filteredCount));
    return std::vector<SchemaFieldPtr>(shown.begin(), shown.begin() + std::min(take, shown.size()));
}

qreal RecordSearchFields::columnWidth(FieldType type)
{
    switch (type) {
    case FieldType::person:
    case FieldType::multiPerson:
    case FieldType::contact:
    case FieldType::multiContact:
    case FieldType::file:
    case FieldType::multiSelect: return 180;
    case FieldType::location:
    case FieldType::text: return 220;
    default: return 130;
    }
}

RecordTableLayout RecordSearchFields::tableLayout(const std::vector<SchemaFieldPtr>& columns, qreal available)
{
    RecordTableLayout layout;
    layout.widths.push_back(kTitleWidth);
    for (const SchemaFieldPtr& field : columns)
        layout.widths.push_back(field ? columnWidth(field->type()) : 130);
    // A text and a number column make 200 + 220 + 130 = 550. In 700 the space is 652, so the last
    // column grows by 102 to 232; in 500 the space is 452, so the widths stay and the table
    // scrolls at 550.
    const qreal space = available - kSendWidth;
    const qreal sum = std::accumulate(layout.widths.begin(), layout.widths.end(), qreal(0));
    layout.scrolls = sum > space;
    // The title width is always in the list, so there is a last entry to widen; without field
    // columns the title itself takes the spare space.
    if (!layout.scrolls)
        layout.widths.back() += space - sum;
    layout.width = std::max(sum, space);
    return layout;
}

RecordSearchCardState::RecordSearchCardState(dorvik::RecordSearch search,
                                             std::shared_ptr<const collection::CollectionEnvironment> environment,
                                             std::shared_ptr<const collection::FileOpening> opening, QObject* parent)
    : QObject(parent), m_search(std::move(search)), m_environment(std::move(environment)), m_opening(std::move(opening))
{
    if (std::optional<std::vector<collection::Record>> loaded = m_search.loadedPreview()) {
        m_records = std::move(*loaded);
        m_phase = Phase::loaded;
    } else {
        load();
    }
}

void RecordSearchCardState::load()
{
    Future<std::vector<collection::Record>> loading = m_search.preview();
    QPointer<RecordSearchCardState> self(this);
    // The callback may run after the card is destroyed. The QPointer is null by then, so it is
    // tested before any member is touched.
    loading.onComplete([self, loading] {
        if (!self)
            return;
        if (loading.hasError()) {
            qWarning().noquote() << "VARNEL: failed to load search matches"
                                 << QString::fromStdString(errorText(loading.error()));
            self->m_phase = Phase::failed;
        } else {
            // Records and phase are both set before the signal, so whoever reads the rows on it
            // sees the finished state.
            self->m_records = loading.result();
            self->m_phase = Phase::loaded;
        }
        emit self->changed();
    });
}

void RecordSearchCardState::setTraceId(const QString& traceId)
{
    if (traceId == m_traceId)
        return;
    m_traceId = traceId;
    emit changed();
}

qreal RecordSearchCardState::loadingHeight() const
{
    // With a preview of five, 12 matches give 5 * 52 = 260 and 3 matches give 156.
    return 52.0 * std::min(m_search.count(), dorvik::RecordSearch::kPreviewSize);
}

int RecordSearchCardState::moreCount() const
{
    // 12 matches with five shown leave 7; the max turns the negative difference for fewer matches
    // into 0.
    return m_phase == Phase::loaded ? std::max(0, m_search.count() - dorvik::RecordSearch::kPreviewSize) : 0;
}

QString RecordSearchCardState::phaseText() const
{
    switch (m_phase) {
    case Phase::loaded: return QStringLiteral("loaded");
    case Phase::failed: return QStringLiteral("failed");
    case Phase::loading: break;
    }
    return QStringLiteral("loading");
}

QStringList RecordSearchCardState::filteredIds() const
{
    const std::vector<QString> ids = m_search.filteredFieldIds();
    return QStringList(ids.begin(), ids.end());
}

std::vector<SchemaFieldPtr> RecordSearchCardState::shownFields() const
{
    // Without an environment there are no fields, hence no columns either: rows carry empty values
    // and cells, and the header holds the primary name alone.
    if (!m_environment)
        return {};
    return RecordSearchFields::shownFields(m_search.collection(), m_records, filteredIds(), *m_environment);
}

std::vector<SchemaFieldPtr> RecordSearchCardState::columns() const
{
    // Passes the number of fields filtered on, not of those still shown, so places left by dropped
    // filtered fields go to the next shown ones.
    return RecordSearchFields::tableColumns(shownFields(), static_cast<int>(filteredIds().size()));
}

QVariantMap RecordSearchFields::rowOf(const collection::Record& record, const collection::Collection& collection,
                                      const std::vector<SchemaFieldPtr>& shown, const std::vector<SchemaFieldPtr>& table,
                                      const collection::CollectionEnvironment& environment)
{
    QStringList values;
    for (const SchemaFieldPtr& field : shown) {
        // The limit counts texts added, not fields visited: if the second of five shown fields is
        // empty in this record, the first, third and fourth are used.
        if (values.size() == 3)
            break;
        if (const collection::FieldValuePtr value = valueOf(record, *field, environment)) {
            const QString text = value->display(environment);
            values << (field->type() == FieldType::number ? field->name() + QStringLiteral(": ") + text : text);
        }
    }
    QStringList cells;
    for (const SchemaFieldPtr& field : table) {
        const collection::FieldValuePtr value = valueOf(record, *field, environment);
        // A missing value still adds an empty text; leaving it out would move the later cells
        // under the wrong headers.
        cells << (value ? value->display(environment) : QString());
    }
    return QVariantMap{{QStringLiteral("uid"), record.uid()},
                       {QStringLiteral("title"), collection::RecordDisplay::primaryTitle(record, collection, environment)},
                       {QStringLiteral("reviewed"), record.data().reviewed},
                       {QStringLiteral("values"), values},
                       {QStringLiteral("cells"), cells}};
}

QVariantList RecordSearchCardState::rows() const
{
    QVariantList out;
    // Both lists are worked out once for all the rows, since picking the fields scans every
    // record.
    const std::vector<SchemaFieldPtr> shown = shownFields();
    const std::vector<SchemaFieldPtr> table = columns();
    // The defaults live outside the loop because the references below may bind to them. With the
    // fallback environment the field lists are empty, so it serves the title only.
    const collection::CollectionEnvironment fallback;
    const collection::CollectionEnvironment& environment = m_environment ? *m_environment : fallback;
    const collection::FileOpening plainOpening;
    const collection::FileOpening& opening = m_opening ? *m_opening : plainOpening;
    for (const collection::Record& record : m_records) {
        QVariantMap row = RecordSearchFields::rowOf(record, m_search.collection(), shown, table, environment);
        row.insert(QStringLiteral("cover"), QVariant::fromValue(collection::RecordCoverInfo::of(record, opening)));
        out << row;
    }
    return out;
}

bool RecordSearchCardState::hasCovers() const
{
    return std::any_of(m_records.begin(), m_records.end(), [](const collection::Record& record) {
        return collection::RecordDisplay::coverFile(record).has_value();
    });
}

QStringList RecordSearchCardState::columnNames() const
{
    QStringList names;
    const collection::Collection& collection = m_search.collection();
    QString primary;
    for (const SchemaFieldPtr& field : collection.fields()) {
        if (field && collection.primaryFieldUid() && field->uid() == *collection.primaryFieldUid())
            primary = field->name();
    }
    // Added even when no primary field was found, because the first width and the first header
    // belong to the title column.
    names << primary;
    // These fields are never null, as shownFields leaves null ones out.
    for (const SchemaFieldPtr& field : columns())
        names << field->name();
    return names;
}

QVariantMap RecordSearchCardState::tableLayout(qreal width) const
{
    // Uses the same columns as the header, so the widths are one per name, the title's first.
    const RecordTableLayout layout = RecordSearchFields::tableLayout(columns(), width);
    QVariantList widths;
    for (const qreal w : layout.widths)
        widths << w;
    return {{QStringLiteral("widths"), widths}, {QStringLiteral("width"), layout.width},
            {QStringLiteral("scrolls"), layout.scrolls}};
}

} // namespace pellum::assistant
