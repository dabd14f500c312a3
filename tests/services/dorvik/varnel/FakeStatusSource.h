/*
 * Stands in for the tool's source of extraction data by answering every question from public
 * fields that a test fills in beforehand. Futures come back already completed, so nothing here
 * waits on a store or a network. Arguments are mostly ignored and rows are returned unfiltered, so
 * any selection or wording seen in an answer is the tool's own work. The report lookup also
 * records what it was asked for.
 */
#pragma once

#include "services/dorvik/varnel/VarnelExtractionStatus.h"

#include <stdexcept>

namespace pellum::dorvik::varnel::test {

using extraction::ExtractionAgent;
using extraction::ExtractionCoverage;
using extraction::ExtractionRun;
using extraction::ExtractionRunPtr;

//! \brief The extraction reports of the status tool, held in memory; lookups can be made
//! to fail.
class FakeStatusSource final : public VarnelExtractionStatusSource
{
public:
    std::vector<VarnelStatusCollection> collections() override { return m_collections; }
    Future<void> initialize() override { return Future<void>::ready(); }
    std::vector<ExtractionRunPtr> runs() override { return m_runs; }
    Future<VarnelRunOutput> runOutput(const ExtractionRun&) override { return Future<VarnelRunOutput>::ready(m_output); }
    Future<std::vector<ExtractionCoverage>> coverageForRun(const QString&) override
    {
        return Future<std::vector<ExtractionCoverage>>::ready(m_rows);
    }
    // Returns the same rows as coverageForRun whatever the filters are, so a test checks the
    // filtering through the two recorded lists, which hold the latest call's arguments.
    Future<std::vector<ExtractionCoverage>> coverageForReport(const std::vector<QString>& collectionUids,
                                                               const std::vector<QString>& roomIds) override
    {
        lastCollectionUids = collectionUids;
        lastRoomIds = roomIds;
        return Future<std::vector<ExtractionCoverage>>::ready(m_rows);
    }
    Future<bool> hasMessagesIn(const QString&, utils::Instant, utils::Instant) override
    {
        // The failure travels inside the future instead of being thrown from the call, so it
        // surfaces where the result is awaited.
        if (failLookups)
            return Future<bool>::failed(std::make_exception_ptr(std::runtime_error("store")));
        return Future<bool>::ready(gapsHoldMessages);
    }
    Future<bool> hasLateArrivals(const QString&, const ExtractionCoverage&) override
    {
        if (failLookups)
            return Future<bool>::failed(std::make_exception_ptr(std::runtime_error("store")));
        return Future<bool>::ready(lateArrivals);
    }
    Future<std::optional<QString>> roomName(const QString& roomId) override
    {
        // A room without an entry gives no name, not an empty one, and the tool then shows its id.
        const auto it = names.find(roomId);
        return Future<std::optional<QString>>::ready(it == names.end() ? std::nullopt : std::optional<QString>(it->second));
    }
    Future<std::set<QString>> visibleRoomIds() override { return Future<std::set<QString>>::ready(visible); }
    Future<std::map<QString, int>> unreviewedCounts() override { return Future<std::map<QString, int>>::ready(counts); }
    std::vector<VarnelPendingChange> pendingChanges() override { return changes; }
    std::optional<ExtractionAgent> savedAgent() override { return agent; }
    VarnelSchedulerState schedulerState() override { return state; }
    std::optional<QString> currentUserUid() override { return QStringLiteral("me"); }
    // Must stay equal to the clock the tests give their runs and agents.
    QDateTime now() override { return QDateTime(QDate(2025, 3, 10), QTime(12, 0)); }

    std::vector<VarnelStatusCollection> m_collections{{"c1", "Invoices"}, {"c2", "Leads"}};
    std::vector<ExtractionRunPtr> m_runs;
    std::vector<ExtractionCoverage> m_rows;
    VarnelRunOutput m_output;
    bool gapsHoldMessages = true;
    bool lateArrivals = false;
    // Affects just the two message lookups, and takes precedence over the two flags above.
    bool failLookups = false;
    // !b is left without a name although it is visible below, which covers the fallback to the id.
    std::map<QString, QString> names{{"!a", "Brokers"}};
    std::set<QString> visible{"!a", "!b"};
    std::map<QString, int> counts;
    std::vector<VarnelPendingChange> changes;
    std::optional<ExtractionAgent> agent;
    VarnelSchedulerState state = VarnelSchedulerState::idle;
    std::vector<QString> lastCollectionUids;
    std::vector<QString> lastRoomIds;
};


} // namespace pellum::dorvik::varnel::test
