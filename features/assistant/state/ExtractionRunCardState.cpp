/*
 * Follows one extraction run and turns what it made into review references. A new run uid and each
 * notification both lead to a request for a read, and a read that ends starts the next one if it
 * was asked for meanwhile. A generation number, raised by each new uid and each started read,
 * decides whether a finished read still applies. The partial flag takes a shorter way, straight
 * from the status port.
 */
#include "features/assistant/state/ExtractionRunCardState.h"

#include "features/assistant/state/CollectionReviewCardsState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <QtCore/QDebug>

namespace pellum::assistant {

ExtractionRunCardState::ExtractionRunCardState(Ports ports, QObject* parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
    requirePorts("ExtractionRunCardState",
                 {{"ensureRun", bool(m_ports.ensureRun)},
                  {"recordsForRun", bool(m_ports.recordsForRun)},
                  {"runStatus", bool(m_ports.runStatus)},
                  {"follow", bool(m_ports.follow)}});
    m_stopFollowing = m_ports.follow([this] { onChanged(); });
}

ExtractionRunCardState::~ExtractionRunCardState()
{
    stopFollowing();
}

void ExtractionRunCardState::stopFollowing()
{
    // The member is emptied before the call, so a second stop, such as the destructor's after an
    // explicit one, does nothing.
    if (const std::function<void()> stop = std::exchange(m_stopFollowing, {}))
        stop();
}

std::vector<review::ReviewRef> ExtractionRunCardState::refsOf(const RunRecords& records)
{
    std::vector<review::ReviewRef> refs;
    refs.reserve(records.first.size() + records.second.size());
    for (const collection::Record& record : records.second)
        refs.push_back({record.uid(), record.collectionUid(), std::nullopt});
    for (const extraction::AiRecordChange& change : records.first)
        refs.push_back({change.recordUid(), change.collection(), change.uid()});
    return refs;
}

void ExtractionRunCardState::setRunUid(const QString& uid)
{
    if (uid == m_runUid)
        return;
    m_runUid = uid;
    // The old run's cards go at once; a read of it still under way is dropped.
    m_refs.clear();
    // Needed besides the raise in requestRead, which is not reached for an empty uid and only sets
    // a flag while a read is under way. Example: run A is read as generation 2, switching to B
    // makes it 3, A's result is dropped, and B is then read as 4.
    ++m_generation;
    updatePartial();
    emit runUidChanged();
    emit changed();
    if (m_runUid.isEmpty())
        return;
    m_ports.ensureRun(m_runUid);
    requestRead();
}

QVariantList ExtractionRunCardState::refs() const
{
    return CollectionReviewCardsState::refListOf(m_refs);
}

void ExtractionRunCardState::onChanged()
{
    const bool was = m_partial;
    updatePartial();
    if (was != m_partial)
        emit changed();
    if (!m_runUid.isEmpty())
        requestRead();
}

void ExtractionRunCardState::updatePartial()
{
    const std::optional<extraction::ExtractionRunStatus> status =
        m_runUid.isEmpty() ? std::nullopt : m_ports.runStatus(m_runUid);
    // An unknown status is an empty optional, which equals no value, so the flag is then false.
    m_partial = status == extraction::ExtractionRunStatus::partial;
}

void ExtractionRunCardState::requestRead()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_readAgain = false;
    async::detach(read(++m_generation, m_runUid), "ExtractionRunCard: a read");
}

Future<void> ExtractionRunCardState::read(int generation, QString run)
{
    try {
        Future<RunRecords> reading = m_ports.recordsForRun(run);
        const RunRecords records = co_await async::guarded(this, reading);
        // The same references again (a chunk that added nothing seen here) change nothing.
        if (generation == m_generation) {
            std::vector<review::ReviewRef> refs = refsOf(records);
            if (refs != m_refs) {
                m_refs = std::move(refs);
                emit changed();
            }
        }
    } catch (...) {
        qWarning().noquote() << QStringLiteral("ExtractionRunCard: reading what run ") + run + QStringLiteral(" left failed: ")
                                    + QString::fromStdString(errorText(std::current_exception()));
    }
    // Reached after a failure too, as the catch lets nothing out. It must be cleared before
    // requestRead, which would otherwise only set the flag again and leave reading stuck.
    m_reading = false;
    if (m_readAgain && !m_runUid.isEmpty())
        requestRead();
}

} // namespace pellum::assistant
