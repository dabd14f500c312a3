/*
 * Fills the assistant view host's table of callbacks with lambdas over the program's wirings. Many
 * of them keep a pointer to a wiring and ask it for its service when called, so a service that
 * starts later is still found. Reads of review data go through small coroutines that copy records
 * and changes into plain view structs. The follow callbacks share one contract: they register
 * listeners and return a function that removes them, which the caller has to run to stop being
 * notified.
 */
#include "app/bindings/AssistantHostBindings.h"

#include "app/localization/TextTable.h"
#include "app/startup/AiWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/FillWiring.h"
#include "features/assistant/state/VarnelDetailState.h"
#include "features/collection/extensions/RecordDisplay.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/varnel/VarnelControllers.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/review/ReviewService.h"
#include "services/review/ReviewWaiting.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

namespace pellum::app {

namespace {

//! Whether the chat service has any linked account; false before it has started.
bool anyLinkedAccount(ChatWiring& chats)
{
    // Any exception from the accessor chain, whatever its type, is taken as no account, so the
    // suggestion rows that ask get a plain answer.
    try {
        return !chats.service().bridges().linked().empty();
    } catch (...) {
        return false;
    }
}

// The conversation comes by value because a reference parameter could dangle while the coroutine
// is suspended. A record draft stands for itself, so its uid fills both the entry's own id and the
// record id.
Future<std::vector<assistant::VarnelTurnDrafts::Draft>> draftsOf(CollectionWiring* collections, QString conversation)
{
    Future<std::vector<collection::Record>> reading = collections->review().unreviewedForConversation(conversation);
    std::vector<assistant::VarnelTurnDrafts::Draft> out;
    for (const collection::Record& record : co_await reading)
        out.push_back({record.uid(), record.collectionUid(), record.uid()});
    co_return out;
}

// Here the two ids differ: the first is the change waiting for a decision, the third the record it
// belongs to, so several changes to one record stay separate entries.
Future<std::vector<assistant::VarnelTurnDrafts::Draft>> pendingChangesOf(CollectionWiring* collections, QString conversation)
{
    Future<std::vector<extraction::AiRecordChange>> reading = collections->review().pendingChangesForConversation(conversation);
    std::vector<assistant::VarnelTurnDrafts::Draft> out;
    for (const extraction::AiRecordChange& change : co_await reading)
        out.push_back({change.uid(), change.collection(), change.recordUid()});
    co_return out;
}

//! \a records as a drafts view's entries, each its own record.
std::vector<assistant::VarnelDraftsState::Entry> entriesOf(const std::vector<collection::Record>& records)
{
    std::vector<assistant::VarnelDraftsState::Entry> out;
    out.reserve(records.size());
    for (const collection::Record& record : records) {
        // A record without a creation time gets 0, which reads as the epoch and so as older than
        // any real time after 1970. A time 1.5 seconds after the epoch would give 1500.
        const std::optional<utils::Instant>& at = record.data().createdAt;
        out.push_back({record.uid(), record.collectionUid(), record.uid(),
                       at ? qint64(std::chrono::duration_cast<std::chrono::milliseconds>(at->time_since_epoch()).count()) : 0});
    }
    return out;
}

// Takes the Future by value, so the coroutine's frame owns the pending read until it completes and
// the review's result can be passed straight in.
Future<std::vector<assistant::VarnelDraftsState::Entry>> recordEntries(Future<std::vector<collection::Record>> reading)
{
    co_return entriesOf(co_await reading);
}

// Owns its reading as recordEntries does. A change's creation time is not optional, so there is no
// fallback to 0 here.
Future<std::vector<assistant::VarnelDraftsState::Entry>> changeEntries(Future<std::vector<extraction::AiRecordChange>> reading)
{
    std::vector<assistant::VarnelDraftsState::Entry> out;
    for (const extraction::AiRecordChange& change : co_await reading)
        out.push_back({change.uid(), change.collection(), change.recordUid(),
                       qint64(std::chrono::duration_cast<std::chrono::milliseconds>(change.createdAt().time_since_epoch()).count())});
    co_return out;
}

//! The review states of \a uids' records this device holds, read 200 at a time.
Future<QHash<QString, collection::RecordReviewState>> reviewStatesOf(CollectionWiring* collections, QStringList uids)
{
    QHash<QString, collection::RecordReviewState> out;
    // mid clips the last slice to what is left: 450 uids are read as 200, 200 and 50. The slices
    // run one after another, as each is awaited before the next is asked for, and an empty list
    // asks for nothing and gives an empty hash.
    for (qsizetype at = 0; at < uids.size(); at += 200) {
        Future<QHash<QString, collection::RecordReviewState>> slice = collections->service().reviewStatesOf(uids.mid(at, 200));
        // Merges the slice into the result. A uid that occurs in two slices keeps the later
        // answer, and a uid the service gives no state for is simply absent, so callers have to
        // expect gaps.
        out.insert(co_await slice);
    }
    co_return out;
}

} // namespace

// The ai, chat, collection and fill wirings are fetched from root while the table is built, so
// they have to be reachable at that moment. Services such as the chat service are asked for only
// inside the lambdas.
assistant::AssistantHost::Ports programAssistantHostPorts(CompositionRoot& root, const TextTable& texts)
{
    assistant::AssistantHost::Ports ports;
    // The controller is looked up on each call, so one swapped inside the AI wiring is picked up
    // by the next call. The spelled-out return type matters: without it the lambda would return by
    // value and not hand out the controller itself.
    ports.controller = [ai = &root.ai()]() -> dorvik::varnel::VarnelController& { return ai->assistant().current(); };
    ports.text = [texts = &texts](const QString& key) { return texts->tr(key); };
    // The count goes in twice, as the number for the plural and as the text's single argument, so
    // 3 also gives the argument "3". pluralWith below leaves the arguments to its caller.
    ports.plural = [texts = &texts](const QString& key, qint64 count) {
        return texts->plural(key, count, {QString::number(count)});
    };
    ports.pluralWith = [texts = &texts](const QString& key, qint64 count, const QStringList& args) {
        return texts->plural(key, count, args);
    };
    ChatWiring* chats = &root.chat();
    CollectionWiring* collections = &root.collectionWiring();
    ports.modelContext = [chats] { return chats->modelContext(); };
    // The open collection's name, and the primary title of the record open on it.
    ports.contextPage = [collections](QString collectionId,
                                      std::optional<QString> recordUid) -> Future<std::optional<assistant::VarnelContextPage>> {
        // No service and an unknown collection both give no page at all. The lambda is itself a
        // coroutine that reads its captured pointer after the await, so the stored callback has to
        // stay alive until the Future has finished.
        if (!collections->hasService())
            co_return std::nullopt;
        auto& service = collections->service();
        // The matching collection is copied out of the list, so the title built after the await
        // does not depend on the service's list staying as it was while the record was being
        // fetched.
        std::optional<collection::Collection> type;
        for (const collection::Collection& candidate : service.types())
            if (candidate.uid() == collectionId)
                type = candidate;
        if (!type)
            co_return std::nullopt;
        assistant::VarnelContextPage page{collectionId, type->name(), recordUid, {}};
        if (recordUid) {
            Future<std::optional<collection::Record>> fetching = service.getAnyByUid(*recordUid);
            const std::optional<collection::Record> record = co_await fetching;
            // The record is looked up by uid alone, so its collection is compared here. If it is
            // not found or belongs to another collection, the title stays empty, but the page is
            // still returned and still carries the record's uid.
            if (record && record->collectionUid() == collectionId)
                page.recordTitle = collection::RecordDisplay::primaryTitle(*record, *type, collections->environment());
        }
        co_return page;
    };
    // The suggestion rows follow the linked accounts and the collections.
    assistant::VarnelSuggestionSource::Ports suggestions;
    suggestions.anyLinkedAccount = [chats] { return anyLinkedAccount(*chats); };
    // The order of the two tests matters: the types are reached through the service, so its
    // presence is asked first. Without a service the answer is that there are no collections.
    suggestions.anyCollection = [collections] { return collections->hasService() && !collections->service().types().empty(); };
    // The connection is bound to context: Qt drops it when that object is destroyed, which is why
    // no undo function is returned here. An attempt made before the chat service can be reached is
    // logged and leaves no connection behind.
    suggestions.watchAccounts = [chats](QObject* context, std::function<void()> changed) {
        try {
            QObject::connect(&chats->service().bridges(), &chat::Bridges::changed, context, std::move(changed));
        } catch (...) {
            qWarning().noquote() << "VARNEL: the linked accounts cannot be watched yet";
        }
    };
    // Listeners are keyed by name, so the removal below has to be given the same name as the
    // registration. Without a service both calls do nothing.
    suggestions.setCollectionListener = [collections](const std::string& name, std::function<void()> changed) {
        if (collections->hasService())
            collections->service().setListener(name, std::move(changed));
    };
    suggestions.removeCollectionListener = [collections](const std::string& name) {
        if (collections->hasService())
            collections->service().removeListener(name);
    };
    ports.suggestions = std::move(suggestions);
    // The chat pickers search the visible chats, pinned ones not first.
    assistant::VarnelRoomPickerState::Ports rooms;
    rooms.searchRoomIds = [chats](QString query) { return chats->service().queries().searchRoomIds(std::move(query), false); };
    rooms.fetchRoomsByIds = [chats](QSet<QString> ids) { return chats->service().queries().fetchRoomsByIds(std::move(ids)); };
    rooms.fetchMessageCounts = [chats](QSet<QString> ids) {
        return chats->service().queries().fetchMessageCounts(std::move(ids));
    };
    ports.rooms = std::move(rooms);
    // A press on the screen says where the assistant's product events come from.
    ports.setSurface = [ai = &root.ai()](const QString& surface) { ai->setAssistantSurface(surface); };
    // The header's drafts chip sums what waits for review in every collection.
    ports.followUnreviewedDrafts = [collections](std::function<void(int)> changed) -> std::function<void()> {
        // The returned function keeps a reference to this value, so the review's waiting state has
        // to live at least as long as the subscription.
        auto& counts = collections->reviewWaiting().unreviewedCounts;
        const auto total = [](const QHash<QString, int>& byCollection) {
            int sum = 0;
            for (const int count : byCollection)
                sum += count;
            return sum;
        };
        // The current sum is reported at once, so the chip has a number before anything changes.
        // Counts of 2 and 3 in two collections give 5, and no collections give 0.
        changed(total(counts.value()));
        const int id = counts.listen([changed, total](const QHash<QString, int>& byCollection) { changed(total(byCollection)); });
        return [&counts, id] { counts.unlisten(id); };
    };
    // The run cards read what a run made through the review and follow the extraction's
    // runs and changes and what waits on review.
    ports.runCards.ensureRun = [collections](const QString& run) { collections->review().ensureRun(run); };
    ports.runCards.recordsForRun = [collections](QString run) { return collections->review().recordsForRun(std::move(run)); };
    ports.runCards.runStatus = [collections](const QString& run) -> std::optional<extraction::ExtractionRunStatus> {
        // The built service can be null, which this read accepts so that showing a card does not
        // call for a service to be built. No service and an unknown run both come out as no
        // status.
        extraction::ExtractionService* service = collections->extraction().builtService();
        const extraction::ExtractionRunPtr found = service ? service->run(run) : nullptr;
        return found ? std::optional(found->status()) : std::nullopt;
    };
    // One callback stands for four sources, so the caller learns only that something changed and
    // has to read the run's records and status again.
    ports.runCards.follow = [collections](std::function<void()> changed) -> std::function<void()> {
        review::ReviewWaiting& waiting = collections->reviewWaiting();
        const int counts = waiting.unreviewedCounts.listen([changed](const QHash<QString, int>&) { changed(); });
        const int pending = waiting.pendingChanges.listen(
            [changed](const QHash<QString, extraction::AiRecordChange>&) { changed(); });
        const int declining = waiting.declining.listen([changed](const QSet<QString>&) { changed(); });
        // This bare object is the context of the Qt connection below, so deleting it cuts that
        // connection, as unlisten does for the three values above.
        auto* watch = new QObject();
        // Only a service that is already built at this moment is connected; the three listeners
        // above are registered either way.
        if (extraction::ExtractionService* service = collections->extraction().builtService())
            QObject::connect(service, &extraction::ExtractionService::changed, watch, [changed] { changed(); });
        // The QPointer turns null once the object is gone, so running this function again deletes
        // nothing a second time.
        return [&waiting, counts, pending, declining, watch = QPointer<QObject>(watch)] {
            waiting.unreviewedCounts.unlisten(counts);
            waiting.pendingChanges.unlisten(pending);
            waiting.declining.unlisten(declining);
            delete watch.data();
        };
    };
    ports.designRunning = [ai = &root.ai()] {
        // The assistant may have no designer, which counts as not designing.
        const dorvik::varnel::VarnelDesigner* designer = ai->assistant().designer();
        return designer && designer->isDesigning();
    };
    // What the panes opened: the AI layer's "ai_result_opened", with the surface it adds.
    ports.resultOpened = [sink = root.ai().analytics()](const assistant::VarnelResultOpened& opened) {
        if (!sink)
            return;
        dorvik::Json properties = dorvik::Json::object();
        for (auto it = opened.properties.cbegin(); it != opened.properties.cend(); ++it) {
            // Booleans keep their type and everything else is sent as text, so an integer 3
            // arrives as the string "3".
            const QVariant& value = it.value();
            if (value.typeId() == QMetaType::Bool)
                properties[it.key().toStdString()] = value.toBool();
            else
                properties[it.key().toStdString()] = value.toString().toStdString();
        }
        // A missing id is still written, as an empty Json value, so both keys are present in each
        // event. Setting them after the loop lets them win over properties of the same name.
        properties["$ai_session_id"] = opened.conversationId ? dorvik::Json(opened.conversationId->toStdString()) : dorvik::Json();
        properties["$ai_trace_id"] = opened.traceId ? dorvik::Json(opened.traceId->toStdString()) : dorvik::Json();
        sink->track("ai_result_opened", properties);
    };
    // The drafts a turn made, and those of a fill as it starts, open beside the chat.
    ports.conversationDrafts = [collections](QString conversation) { return draftsOf(collections, std::move(conversation)); };
    ports.conversationPendingChanges = [collections](QString conversation) {
        return pendingChangesOf(collections, std::move(conversation));
    };
    ports.followFillStarts = [fills = &root.fills()](std::function<void(QString, QString)> started) -> std::function<void()> {
        auto& current = fills->fills().current();
        const int id = current.listen([started](const extraction::ExtractionFillPtr& fill) {
            // The caller hears only of a fill that is present, unfinished and has at least one
            // collection; front() below depends on that last test. Of several collections only the
            // first is reported.
            if (fill && !fill->finished() && !fill->collections().empty())
                started(fill->conversationId(), fill->collections().front().uid());
        });
        return [&current, id] { current.unlisten(id); };
    };
    // The fill cards read the fill queue; the program adds the run's progress and time left.
    assistant::VarnelFillViewPorts fillViews;
    fillViews.current = [fills = &root.fills()] { return fills->fills().current().value(); };
    // The lambda returns by value, so the caller gets its own copy of the list, which stays as it
    // was when the queue moves on.
    fillViews.waiting = [fills = &root.fills()] { return fills->fills().waiting().value(); };
    fillViews.follow = [fills = &root.fills()](std::function<void()> changed) -> std::function<void()> {
        auto& current = fills->fills().current();
        auto& waiting = fills->fills().waiting();
        // Both values lead to the same callback, so the caller reads current and waiting again on
        // either change. The two ids belong to different values and must not be mixed up when they
        // are removed.
        const int onCurrent = current.listen([changed](const extraction::ExtractionFillPtr&) { changed(); });
        const int onWaiting = waiting.listen([changed](const std::vector<extraction::ExtractionFillWaiting>&) { changed(); });
        return [&current, &waiting, onCurrent, onWaiting] {
            current.unlisten(onCurrent);
            waiting.unlisten(onWaiting);
        };
    };
    ports.fills = std::move(fillViews);
    // What became of drafts: the states of their records, and the user's own changes still
    // waiting (the published ones, without those being declined).
    assistant::CollectionReviewCardsState::Ports reviewCards;
    reviewCards.statesOf = [collections](QStringList uids) { return reviewStatesOf(collections, std::move(uids)); };
    reviewCards.pendingChanges = [waiting = &collections->reviewWaiting()](const std::vector<review::ReviewRef>& refs) {
        QHash<QString, QString> out;
        const QHash<QString, extraction::AiRecordChange>& pending = waiting->pendingChanges.value();
        const QSet<QString>& declining = waiting->declining.value();
        for (const review::ReviewRef& ref : refs) {
            // A ref without a change names a record and has no place in this answer. A change
            // being declined can still be listed as pending, hence the extra test. With a and b
            // pending and b declining, refs to a, b and an unknown c give only a.
            if (!ref.change || declining.contains(*ref.change))
                continue;
            if (const auto found = pending.constFind(*ref.change); found != pending.constEnd())
                out.insert(*ref.change, found->collection());
        }
        return out;
    };
    // The declining set is followed as well because the answer above is computed from it too: a
    // change can drop out by being declined while the pending changes themselves stay the same.
    reviewCards.follow = [waiting = &collections->reviewWaiting()](std::function<void()> changed) -> std::function<void()> {
        const int counts = waiting->unreviewedCounts.listen([changed](const QHash<QString, int>&) { changed(); });
        const int pending = waiting->pendingChanges.listen([changed](const QHash<QString, extraction::AiRecordChange>&) { changed(); });
        const int declining = waiting->declining.listen([changed](const QSet<QString>&) { changed(); });
        return [waiting, counts, pending, declining] {
            waiting->unreviewedCounts.unlisten(counts);
            waiting->pendingChanges.unlisten(pending);
            waiting->declining.unlisten(declining);
        };
    };
    ports.reviewCards = std::move(reviewCards);
    // A conversation's drafts view reads its records and changes through the review, again
    // whenever the review, the collections, the fills or the extraction change.
    assistant::VarnelDraftsState::Ports draftsView;
    draftsView.unreviewed = [collections](QString conversation) {
        return recordEntries(collections->review().unreviewedForConversation(std::move(conversation)));
    };
    draftsView.reviewed = [collections](QString conversation) {
        return recordEntries(collections->review().reviewedForConversation(std::move(conversation)));
    };
    draftsView.pendingChanges = [collections](QString conversation) {
        return changeEntries(collections->review().pendingChangesForConversation(std::move(conversation)));
    };
    // Copies the run cards' follow callback out of ports, so ports.runCards.follow has to be
    // assigned before this line; moved above it, the copy would be empty.
    draftsView.follow = [collections, fills = &root.fills(), review = ports.runCards.follow](
                            std::function<void()> changed) -> std::function<void()> {
        // The collection service keys its listeners by name, so the counter, shared by all calls,
        // gives each subscription its own: varnel_drafts_1, then varnel_drafts_2. Under one common
        // name, closing one view could not be told apart from closing another.
        static int views = 0;
        const std::string name = "varnel_drafts_" + std::to_string(++views);
        if (collections->hasService())
            collections->service().setListener(name, changed);
        auto& current = fills->fills().current();
        const int onFill = current.listen([changed](const extraction::ExtractionFillPtr&) { changed(); });
        // The review's waiting drafts and changes and the extraction's runs.
        std::function<void()> unfollow = review(changed);
        // The service's presence is asked again instead of remembered, so this function can also
        // run when there is no service any more. The review's own undo function is nested inside
        // and runs last.
        return [collections, name, &current, onFill, unfollow] {
            if (collections->hasService())
                collections->service().removeListener(name);
            current.unlisten(onFill);
            unfollow();
        };
    };
    ports.draftsView = std::move(draftsView);
    // Returns a copy, so the result does not depend on the service's list afterwards. An unknown
    // uid gives nothing.
    ports.collection = [collections](const QString& uid) -> std::optional<collection::Collection> {
        for (const collection::Collection& c : collections->service().types())
            if (c.uid() == uid)
                return c;
        return std::nullopt;
    };
    return ports;
}

} // namespace pellum::app
