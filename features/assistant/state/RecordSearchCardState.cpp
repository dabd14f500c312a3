#include "features/assistant/state/RecordSearchCardState.h"

#include "core/errors/Errors.h"
#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/field_editors/FieldWidgets.h"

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
    filtered.insert(filtered.end(), others.begin(), others.end());
    std::vector<SchemaFieldPtr> shown;
    for (const SchemaFieldPtr& field : filtered) {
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
        if (value && value->field() && value->field()->uid() == field.uid())
            return collection::FieldWidgets::isFieldValueEmpty(field, *value, environment) ? nullptr : value;
    }
    return nullptr;
}

std::vector<SchemaFieldPtr> RecordSearchFields::tableColumns(const std::vector<SchemaFieldPtr>& shown, int filteredCount)
{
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
    const qreal space = available - kSendWidth;
    const qreal sum = std::accumulate(layout.widths.begin(), layout.widths.end(), qreal(0));
    layout.scrolls = sum > space;
    if (!layout.scrolls)
        layout.widths.back() += space - sum;
    layout.width = std::max(sum, space);
    return layout;
}

RecordSearchCardState::RecordSearchCardState(dorvik::RecordSearch search, QObject* parent)
    : QObject(parent), m_search(std::move(search))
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
    loading.onComplete([self, loading] {
        if (!self)
            return;
        if (loading.hasError()) {
            qWarning().noquote() << "VARNEL: failed to load search matches"
                                 << QString::fromStdString(errorText(loading.error()));
            self->m_phase = Phase::failed;
        } else {
            self->m_records = loading.result();
            self->m_phase = Phase::loaded;
        }
        emit self->changed();
    });
}

qreal RecordSearchCardState::loadingHeight() const
{
    return 52.0 * std::min(m_search.count(), dorvik::RecordSearch::kPreviewSize);
}

int RecordSearchCardState::moreCount() const
{
    return m_phase == Phase::loaded ? std::max(0, m_search.count() - dorvik::RecordSearch::kPreviewSize) : 0;
}

} // namespace pellum::assistant
