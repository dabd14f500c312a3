/*
 * Loads the matches of one search in pages of 25 and turns the loaded records into rows.
 * Construction requests the first page; each later loadMore uses the number of records held so far
 * as its offset. The completion handler appends the page or ends paging, then emits changed so
 * that readers fetch the rows and flags again.
 */
#include "features/assistant/state/RecordSearchMatchesState.h"

#include "core/errors/Errors.h"
#include "features/assistant/state/RecordSearchCardState.h"
#include "services/collection/models/CollectionEnvironment.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

namespace pellum::assistant {

RecordSearchMatchesState::RecordSearchMatchesState(dorvik::RecordSearch search,
                                                   std::shared_ptr<const collection::CollectionEnvironment> environment,
                                                   QObject* parent)
    : QObject(parent)
    , m_search(std::move(search))
    , m_environment(std::move(environment))
{
    // Nothing can be connected to changed yet, so a view learns of this first request by reading
    // loading, not from the signal.
    loadMore();
}

bool RecordSearchMatchesState::moreToCome() const
{
    return !m_stopped && static_cast<int>(m_records.size()) < m_search.count();
}

void RecordSearchMatchesState::loadMore()
{
    if (m_loading || !moreToCome())
        return;
    // Set before the signal below: a slot that calls loadMore in answer to it returns at the guard
    // instead of requesting the same offset twice.
    m_loading = true;
    emit changed();
    // With a count of 60 and full pages the offsets are 0, 25 and 50; the last page brings 10
    // records and moreToCome turns false.
    Future<std::vector<dorvik::RecordSearch::RecordPtr>> page =
        m_search.items(static_cast<int>(m_records.size()), kPageSize);
    QPointer<RecordSearchMatchesState> self(this);
    page.onComplete([self, page] {
        if (!self)
            return;
        // Cleared before changed is emitted at the end, so a slot can request the next page
        // straight away.
        self->m_loading = false;
        if (page.hasError()) {
            qWarning().noquote() << "VARNEL: failed to load search matches"
                                 << QString::fromStdString(errorText(page.error()));
            self->m_stopped = true;
        } else {
            const std::vector<dorvik::RecordSearch::RecordPtr>& records = page.result();
            for (const dorvik::RecordSearch::RecordPtr& record : records)
                if (record)
                    self->m_records.push_back(*record);
            // Fewer records than counted: some went since the search ran.
            if (records.empty())
                self->m_stopped = true;
        }
        emit self->changed();
    });
}

QVariantList RecordSearchMatchesState::rows() const
{
    const collection::CollectionEnvironment fallback;
    const collection::CollectionEnvironment& environment = m_environment ? *m_environment : fallback;
    std::vector<collection::SchemaFieldPtr> shown;
    if (m_environment) {
        const std::vector<QString> ids = m_search.filteredFieldIds();
        // Chosen once for all rows, so each row is built from the same fields.
        shown = RecordSearchFields::shownFields(m_search.collection(), m_records, QStringList(ids.begin(), ids.end()),
                                                environment);
    }
    QVariantList out;
    for (const collection::Record& record : m_records)
        out << RecordSearchFields::rowOf(record, m_search.collection(), shown, {}, environment);
    return out;
}

} // namespace pellum::assistant
