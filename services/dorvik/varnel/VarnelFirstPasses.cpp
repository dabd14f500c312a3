#include "services/dorvik/varnel/VarnelFirstPasses.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"

#include <QtCore/QSet>

namespace pellum::dorvik::varnel {

VarnelFirstPasses::VarnelFirstPasses(VarnelFirstPassesPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("VarnelFirstPasses", {{"setup.visibleRoomIds", bool(m_ports.setup.visibleRoomIds)},
                                       {"setup.agent", bool(m_ports.setup.agent)},
                                       {"setup.organisation", bool(m_ports.setup.organisation)},
                                       {"setup.backendUser", bool(m_ports.setup.backendUser)},
                                       {"setup.beginFill", bool(m_ports.setup.beginFill)},
                                       {"collections", bool(m_ports.collections)},
                                       {"conversation", bool(m_ports.conversation)},
                                       {"noteQueued", bool(m_ports.noteQueued)}});
}

Future<extraction::ExtractionFillStart> VarnelFirstPasses::startFirstPass(std::vector<collection::Collection> collections)
{
    using extraction::ExtractionWatch;
    Future<std::vector<QString>> listingGroups = m_ports.setup.visibleRoomIds(false);
    const std::vector<QString> groups = co_await guarded(this, listingGroups);
    Future<std::vector<QString>> listingDirect = m_ports.setup.visibleRoomIds(true);
    const std::vector<QString> direct = co_await guarded(this, listingDirect);
    const extraction::WallClock clock = m_ports.setup.now ? m_ports.setup.now : extraction::systemWallClock();
    std::optional<extraction::ExtractionAgent> agent = m_ports.setup.agent();
    if (!agent) {
        const std::optional<QString> organisation = m_ports.setup.organisation();
        const std::optional<QString> user = m_ports.setup.backendUser();
        if (!organisation || !user)
            throw StateError("No organisation is currently selected");
        agent = extraction::ExtractionAgent(*organisation, *user, {}, clock);
    }
    const utils::Instant now = clock();
    std::vector<ExtractionWatch> read;
    QStringList uids;
    for (const collection::Collection& c : collections) {
        uids << c.uid();
        if (m_ports.dropUnlisted)
            m_ports.dropUnlisted(c.uid());
        const ExtractionWatch* watch = agent->watchFor(c.uid());
        if (!watch) {
            ExtractionWatch::Make make;
            make.collection = c.uid();
            make.rule = extraction::ExtractionWatchRule::all;
            make.active = false;
            make.autoAccept = false;
            make.catchUp = kFirstPassCatchUp;
            make.startFrom = now;
            make.addedAt = now;
            for (const QString& room :
                 extraction::ExtractionAgentPlanner::seenRoomsFor(extraction::ExtractionWatchRule::all, direct, groups))
                make.seenRooms << room;
            read.emplace_back(std::move(make));
        } else if (watch->catchUp() == 0) {
            ExtractionWatch::Changes changes;
            changes.catchUp = kFirstPassCatchUp;
            read.push_back(watch->copyWith(std::move(changes)));
        } else {
            read.push_back(*watch);
        }
    }
    const ConversationPtr conversation = m_ports.conversation();
    // Only this read is shaped by the copy; the saved agent stays as it is.
    std::vector<ExtractionWatch> watches;
    for (const ExtractionWatch& watch : agent->collections()) {
        if (!uids.contains(watch.collection()))
            watches.push_back(watch);
    }
    watches.insert(watches.end(), read.begin(), read.end());
    extraction::ExtractionAgent::Changes changes;
    changes.collections = std::move(watches);
    extraction::ExtractionFillRequest request{.agent = agent->copyWith(std::move(changes))};
    request.collections = collections;
    request.conversationId = conversation ? QString::fromStdString(conversation->id) : QString();
    request.again = false;
    request.kind = extraction::ExtractionFillKind::fill;
    Future<extraction::ExtractionFillStart> starting = m_ports.setup.beginFill(std::move(request));
    extraction::ExtractionFillStart start = co_await guarded(this, starting);
    if (m_ports.setup.offerTaken)
        async::detach(m_ports.setup.offerTaken(uids), "VARNEL: taking the first-read collections off the offer");
    if (start.queuedStart)
        m_ports.noteQueued(conversation, collections, *start.queuedStart);
    co_return start;
}

Future<void> VarnelFirstPasses::acceptFillOffer()
{
    if (!m_ports.offer.load || !m_ports.offer.takeFields || !m_ports.offer.reject || !m_ports.refillTarget
        || !m_ports.startRefill)
        throw StateError("The fill offer cannot be accepted here");
    Future<extraction::ExtractionFillOffered> loading = m_ports.offer.load();
    const extraction::ExtractionFillOffered stored = co_await guarded(this, loading);
    const std::vector<collection::Collection> workspace = m_ports.collections();
    const extraction::ExtractionFillOffered offered = stored.within(workspace);
    std::vector<collection::Collection> fresh;
    for (const collection::Collection& c : workspace) {
        if (offered.fresh.contains(c.uid()))
            fresh.push_back(c);
    }
    if (!fresh.empty()) {
        Future<extraction::ExtractionFillStart> starting = startFirstPass(std::move(fresh));
        co_await guarded(this, starting);
    }
    for (const QString& uid : offered.updated()) {
        const bool exists =
            std::any_of(workspace.begin(), workspace.end(), [&uid](const collection::Collection& c) { return c.uid() == uid; });
        if (!exists)
            continue;
        const auto blankAt = offered.fields.find(uid);
        const QStringList blank = blankAt == offered.fields.end() ? QStringList{} : blankAt->second;
        const auto changedAt = offered.options.find(uid);
        const QStringList changed = changedAt == offered.options.end() ? QStringList{} : changedAt->second;
        Future<std::optional<extraction::ExtractionRefillTarget>> building = m_ports.refillTarget(uid, blank, changed);
        const std::optional<extraction::ExtractionRefillTarget> target = co_await guarded(this, building);
        if (target && !target->fieldUids().isEmpty()) {
            Future<extraction::ExtractionFillStart> starting = m_ports.startRefill(*target);
            co_await guarded(this, starting);
        }
        async::detach(m_ports.offer.takeFields(uid, blank + changed), "VARNEL: taking the filled fields off the offer");
    }
    async::detach(m_ports.offer.reject(), "VARNEL: clearing the fill offer");
}

} // namespace pellum::dorvik::varnel
