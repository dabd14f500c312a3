/*
 * Fills structs of callbacks ("ports") through which the collection screens reach the program's
 * services, so that the screens need not know the wiring objects. The builders in
 * collection_bindings each make one group of ports, and makeCollectionFeatureHost calls them in a
 * fixed order, joins them with ports it sets itself and moves the result into the feature host.
 * Most callbacks keep a pointer or reference to a wiring object and ask it for the service when
 * called, so the wirings, text table and message bar must outlive the host. Reads and writes
 * return futures, while messages go out through the Snackbars. The last part adapts the same
 * wiring for the contact lookup, the sidebar and the reports of records shared to a chat.
 */
#include "app/bindings/CollectionBindings.h"
#include "app/bindings/RecordExportBindings.h"

#include "app/localization/TextTable.h"
#include "app/router/Router.h"
#include "app/shell/AppShellState.h"
#include "app/startup/AccountsWiring.h"
#include "app/shell/ShellHost.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ReferenceWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/FileWiring.h"
#include "app/startup/FillWiring.h"
#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/network/NetworkUtils.h"
#include "core/ui/Snackbars.h"
#include "features/autopilot/review/ReviewActions.h"
#include "features/autopilot/review/ReviewPrompts.h"
#include "features/chat/media_viewer/ProgramVideoPorts.h"
#include "features/chat/share/ShareToChatReports.h"
#include "features/collection/field_editors/ContactText.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionUsage.h"
#include "features/collection/views/RecordReviewMode.h"
#include "services/chat/service/ChatQueries.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/service/CollectionService.h"
#include "services/contact/service/ContactService.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatService.h"
#include "services/database/AppDatabase.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/AutopilotEdits.h"
#include "services/extraction/service/ExtractionService.h"
#include "app/bindings/UsageCounters.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileActions.h"
#include "services/files/service/FileService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/review/ReviewService.h"
#include "services/user/service/UserService.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace pellum::app {

namespace collection_bindings {

// Looks up one text with at most one argument. An empty argument means none, so a caller that
// passes {} gets the plain lookup and the table is not handed an empty placeholder value.
QString text(const TextTable& table, const QString& key, const QString& arg)
{
    return arg.isEmpty() ? table.tr(key) : table.tr(key, {arg});
}

// Gives true while the network state is still unknown and the reported state afterwards: not
// initialised gives true, initialised and offline gives false. Screens therefore do not show an
// offline state during start.
bool connectedNow(const network::NetworkUtils& net)
{
    // Until the first report arrives the device counts as connected.
    return !net.isInitialized() || net.isConnected();
}

//! The editors' ports: the file editor's pickers and openers, the location editor's
//! places, the workspace's country and members, the currency catalogue of \a reference and
//! the contact book.
collection::FieldEditorPorts fieldEditorPorts(location::LocationService& places, contact::ContactService& contacts,
                                              FileWiring& fileWiring, ReferenceWiring& reference, const TextTable& texts,
                                              AccountsWiring& accounts, ui::Snackbars& bars)
{
    // The closures below hold references or pointers to the parameters of this function, not
    // copies of the objects. Those objects must live as long as the ports do.
    collection::FieldEditorPorts p;
    // Gives no country both without a current organisation and when its country is blank: "  "
    // trims to an empty string and becomes nullopt. The organisation is checked first, before
    // currentOrganisation() is read.
    p.workspaceCountry = [&accounts]() -> std::optional<QString> {
        auto& workspaces = accounts.workspaces();
        if (!workspaces.hasCurrentOrganisation())
            return std::nullopt;
        const QString country = workspaces.currentOrganisation().country.trimmed();
        return country.isEmpty() ? std::nullopt : std::optional<QString>(country);
    };
    // Started and not awaited, because the port returns nothing. The label names the work for the
    // detached run, and the editor has to read the country again later to see the outcome.
    p.loadWorkspaces = [&accounts] { async::detach(accounts.workspaces().initialize(), "loading the workspaces"); };
    p.currencies = reference.currencyLookup();
    p.members = [&accounts] { return accounts.users().users(); };
    // The closure owns the accessor that serviceAccess() returned, not a file service. The service
    // is asked for at the moment of picking, so binding these ports does not need it yet.
    p.file.pickFileRefs = [fileService = fileWiring.serviceAccess()](std::vector<files::FileType> types) {
        return fileService().pickFileRefs(std::move(types));
    };
    p.file.resolveFileRef = [fileService = fileWiring.serviceAccess()](files::PickedFileRef ref,
                                                                        std::vector<files::FileType> types) {
        return fileService().resolveFileRef(std::move(ref), std::move(types));
    };
    // The editor reports errors by text key, and the key is turned into words when the message is
    // shown. The pointers are init-captured so that the closure does not copy the table or the
    // bar.
    p.file.showError = [texts = &texts, bars = &bars](const QString& key) { bars->showError(text(*texts, key, {})); };
    p.file.opening = collection::FileOpening::program(fileWiring.storage());
    // The chat's media viewer ports are reused for the file editor. Just the player factory and
    // the playback start are taken over, and the text callback given here supplies the viewer's
    // own messages by key.
    const chatui::MediaViewerVideoPorts video = chatui::programVideoPorts(
        fileWiring.videoSources(), [texts = &texts](const QString& key) { return text(*texts, key, {}); });
    p.file.viewer.makePlayer = video.makePlayer;
    p.file.viewer.initializePlayback = video.initializePlayback;
    p.location.places = [&places]() -> location::LocationService& { return places; };

    // The contact fields: the contact book, the clipboard and the message bar.
    p.contact.contacts = [&contacts]() -> contact::ContactService* { return &contacts; };
    p.contact.copyText = [](const QString& copied) {
        // Qt hands out the clipboard as a pointer, so it is tested before use. Without one the
        // copy does nothing and reports nothing.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(copied);
    };
    p.contact.showError = [texts = &texts, bars = &bars](const QString& key) { bars->showError(text(*texts, key, {})); };
    return p;
}

//! The review service of \a wiring once the program's start has made it with its
//! extraction; StateError before, since it is never made here without it.
std::function<review::ReviewService&()> startedReview(CollectionWiring& wiring)
{
    // The check runs on each call of the returned function and not while binding. Ports can thus
    // be built before the review exists, and a control used too early gets the StateError at that
    // point.
    return [reviews = &wiring]() -> review::ReviewService& {
        if (!reviews->hasReview())
            throw StateError("The review service has not started");
        return reviews->review();
    };
}

//! The chats of the pending change of the record \a uid that \a waiting holds; none without
//! one.
std::optional<std::vector<collection::RecordChat>> pendingChatsOf(const review::ReviewWaiting& waiting, const QString& uid)
{
    // The map is held by const reference and searched with constFind, which leaves the shared data
    // undetached. What is returned is a list of its own, so later updates of the pending changes
    // do not touch it.
    const auto& changes = waiting.pendingChanges.value();
    const auto found = changes.constFind(uid);
    if (found == changes.constEnd())
        return std::nullopt;
    return found->chats();
}

// Builds the ports for reading collections and records, watching their changes and following the
// review state. The usage recorder and the assistant hooks are set later by
// makeCollectionFeatureHost, so a caller that uses this builder alone gets the default recorder
// and no hooks.
collection::CollectionScopePorts scopePorts(CollectionWiring& wiring, const TextTable& texts)
{
    using collection::CollectionScopePorts;
    CollectionScopePorts p;
    // The pointer kept is to the wiring, and service() is called anew inside each closure. The
    // ports therefore follow the wiring if it comes to hold another service, which a captured
    // service reference would not.
    p.collections = [collections = &wiring] { return collections->service().types(); };
    p.start = [collections = &wiring] { return collections->service().initialize(); };
    p.countEntities = [collections = &wiring](collection::EntityQuery query) { return collections->service().countEntities(std::move(query)); };
    p.getEntities = [collections = &wiring](collection::EntityQuery query) { return collections->service().getEntities(std::move(query)); };
    p.reviewStatesOf = [collections = &wiring](QStringList uids) { return collections->service().reviewStatesOf(std::move(uids)); };
    p.viewPreference = [collections = &wiring](QString uid) { return collections->service().viewPreference(uid); };
    // An optional that is left unset is passed on as unset, so the service can tell it from an
    // empty list. The save is detached because the screen does not wait for it.
    p.saveViewPreference = [collections = &wiring](QString uid, std::optional<QString> layout, std::optional<QStringList> hidden,
                              std::optional<QStringList> gallery) {
        async::detach(collections->service().saveViewPreference(std::move(uid), std::move(layout), std::move(hidden),
                                                   std::move(gallery)),
                      "collection screens: saving the view");
    };
    // One port both sets and clears: a callback registers under the key, an empty function removes
    // the listener of that key. Callers must therefore use the same key for both calls.
    p.setCollectionListener = [collections = &wiring](const std::string& key, std::function<void()> callback) {
        if (callback)
            collections->service().setListener(key, std::move(callback));
        else
            collections->service().removeListener(key);
    };
    // Follows the same convention as the collection listener, with an empty function meaning
    // removal, but registers with the user service.
    p.setMembersListener = [accounts = &wiring.accounts()](const std::string& key, std::function<void()> callback) {
        if (callback)
            accounts->users().setCallback(key, std::move(callback));
        else
            accounts->users().disposeCallback(key);
    };
    // Joins two observed values into one notification, since the counts and the pending changes
    // can each move without the other. The caller must keep the returned function and call it to
    // stop both. It is the sole holder of the two listener ids.
    p.watchReview = [waiting = &wiring.reviewWaiting()](std::function<void()> changed) -> std::function<void()> {
        const int a = waiting->unreviewedCounts.listen([changed](const auto&) { changed(); });
        const int b = waiting->pendingChanges.listen([changed](const auto&) { changed(); });
        // Captures the ids by value, because the locals are gone by the time the watch is stopped.
        // Each id goes back to the value that issued it, so a and b must not be swapped.
        return [waiting, a, b] {
            waiting->unreviewedCounts.unlisten(a);
            waiting->pendingChanges.unlisten(b);
        };
    };
    // Builds a snapshot: every pending change is copied into a shared const object under its uid.
    // Holders can keep a change while the review state moves on, but must ask again to see newer
    // ones.
    p.pendingChanges = [waiting = &wiring.reviewWaiting()] {
        CollectionScopePorts::ChangeMap out;
        const auto& pending = waiting->pendingChanges.value();
        for (auto it = pending.begin(); it != pending.end(); ++it)
            out.insert(it.key(), std::make_shared<const extraction::AiRecordChange>(it.value()));
        return out;
    };
    p.declining = [waiting = &wiring.reviewWaiting()] { return waiting->declining.value(); };
    p.me = [accounts = &wiring.accounts()] { return accounts->signedInUserId(); };
    // Separates unknown from zero. Without an initialised review the answer is nullopt. With one,
    // a collection that has no entry counts as 0, so counts of {A: 3} give 3 for A and 0 for B.
    p.unreviewedCount = [reviews = &wiring](QString collectionUid) -> std::optional<int> {
        if (!reviews->hasReview() || !reviews->review().isInitialized())
            return std::nullopt;
        return reviews->reviewWaiting().unreviewedCounts.value().value(collectionUid, 0);
    };
    p.text = [texts = &texts](QString key) { return texts->tr(key); };
    // A default, so that the pointer is not null for a user of these ports alone.
    // makeCollectionFeatureHost puts the shared counters in its place.
    p.usage = std::make_shared<collection::RecordingCollectionUsage>();
    return p;
}

//! The review controls' ask of the record view's \a request.
autopilot::ReviewActions::Ask askOf(collection::ReviewRequest request)
{
    // The values are matched to the fields of Ask by position and not by name. The two uid lists
    // stand next to each other, records before changes, so this order has to follow any reordering
    // in Ask.
    return {std::move(request.collection), std::move(request.source),   std::move(request.recordUids),
            std::move(request.changeUids), std::move(request.properties), request.anchor};
}

//! The collection of \a uid among the cached ones, or none.
std::optional<collection::Collection> cachedCollection(CollectionWiring& wiring, const QString& uid)
{
    // Compares uids one by one and takes the first match. The match is moved into the result,
    // which is why the loop variable is not const.
    for (collection::Collection& known : wiring.service().types())
        if (known.uid() == uid)
            return std::move(known);
    return std::nullopt;
}

//! The record view's corrections of AI work, to the collection analytics.
collection::RecordViewReports recordViewReports(CollectionWiring& wiring)
{
    using collection::Record;
    collection::RecordViewReports r;
    // The collection is looked up by the accepted record's collection uid, since its schema is
    // needed to compare the two versions. If it is not among the cached ones, the properties are
    // an empty map and no edits are described.
    r.draftEdits = [collections = &wiring](const Record& opened, const Record& accepted) {
        const std::optional<collection::Collection> shown = cachedCollection(*collections, accepted.collectionUid());
        if (!shown)
            return QVariantMap();
        return analytics::variantMapOf(
            collection::CollectionAnalytics::draftEdits(opened, accepted, *shown, collections->environment()));
    };
    // Passes the run lookup of the extraction along, so that the report can be tied to the AI run
    // behind the record.
    r.recordSaved = [collections = &wiring](const Record& record, const QSet<QString>& fields) {
        collections->analytics()->aiRecordEdited(record, fields, collections->extraction().analyticsRuns());
    };
    // Compares a proposal with what was accepted by collecting the field uids of both. With name,
    // phone and email proposed and name and email accepted, the report gets three proposed fields
    // and a kept set of two, which leaves phone as the difference.
    r.changeAccepted = [collections = &wiring](const extraction::AiRecordChange& proposed,
                                               const extraction::AiRecordChange& accepted) {
        // Without the cached collection the values cannot be read from either change, so nothing
        // is reported.
        const std::optional<collection::Collection> shown = cachedCollection(*collections, proposed.collection());
        if (!shown)
            return;
        std::vector<QString> proposedFields;
        for (const collection::FieldValuePtr& value : proposed.valuesIn(*shown))
            proposedFields.push_back(value->fieldUid());
        // A set, because it serves as a membership test against the proposed fields, while the
        // vector above keeps the order in which they were proposed.
        QSet<QString> kept;
        for (const collection::FieldValuePtr& value : accepted.valuesIn(*shown))
            kept.insert(value->fieldUid());
        const collection::AnalyticsRunLookup runs = collections->extraction().analyticsRuns();
        // The reviewed item is described by the proposed change and not the accepted one, so its
        // collection, run, conversation and creation time are those of the proposal.
        collections->analytics()->updateFieldsRejected(
            collection::ReviewedItem::change(proposed.collection(), proposed.run(), proposed.conversation(),
                                             proposed.createdAt(), runs),
            proposedFields, kept, *shown);
    };
    return r;
}

//! The record view's reads, saves, review controls (\a review), messages, clipboard and links.
collection::RecordViewPorts recordViewPorts(CollectionWiring& wiring, const TextTable& texts, ui::Snackbars& bars,
                                            std::shared_ptr<const autopilot::ReviewActions> review)
{
    using collection::Record;
    // Builds the record view's ports. The usage recorder set near the end is a default that
    // makeCollectionFeatureHost replaces, and recordChatsPorts copies some of these callbacks, so
    // this has to run before it.
    collection::RecordViewPorts p;
    // Reads the record whatever its review state and then decides whether the view may show it.
    // nullopt covers a uid with no record as well as the hidden cases below, and the caller cannot
    // tell them apart.
    p.visible = [collections = &wiring](QString uid) -> Future<std::optional<Record>> {
        Future<std::optional<Record>> read = collections->service().getAnyByUid(uid);
        std::optional<Record> stored = co_await read;
        // A deleted or declined record is gone for the view; a draft is its creator's.
        if (!stored || stored->data().deletedOn || stored->data().pendingReview == collection::PendingReview::reject)
            co_return std::nullopt;
        // A record with reviewed false, created by u1, is returned to u1 and hidden from u2. A
        // reviewed record passes whoever created it.
        if (!stored->data().reviewed && stored->data().createdByUid != collections->accounts().signedInUserId())
            co_return std::nullopt;
        co_return stored;
    };
    p.stateOf = [collections = &wiring](QString uid) -> Future<std::optional<collection::RecordReviewState>> {
        // Uses the batch read with a list of one uid. A uid absent from the answer becomes
        // nullopt, so an unknown state is not mistaken for a default one.
        Future<QHash<QString, collection::RecordReviewState>> read = collections->service().reviewStatesOf({uid});
        const QHash<QString, collection::RecordReviewState> states = co_await read;
        const auto found = states.constFind(uid);
        if (found == states.constEnd())
            co_return std::nullopt;
        co_return *found;
    };
    p.save = [collections = &wiring](Record record, QSet<QString> changed) {
        return collections->service().saveRecord(std::move(record), std::move(changed));
    };
    p.deleteRecord = [collections = &wiring](Record record) { return collections->service().deleteRecord(std::move(record)); };
    p.setCollectionListener = [collections = &wiring](const std::string& key, std::function<void()> callback) {
        if (callback)
            collections->service().setListener(key, std::move(callback));
        else
            collections->service().removeListener(key);
    };
    // The three helpers are named because they are assigned to the ports further down. Each holds
    // a pointer, so copying them is cheap and shares the same table and bar.
    const auto textOf = [texts = &texts](QString key, QStringList args) { return texts->tr(key, args); };
    const auto info = [bars = &bars](QString t) { bars->showInfo(t); };
    const auto error = [bars = &bars](QString t) { bars->showError(t); };
    // The three review closures hold shared ownership of the controls, which stay alive as long as
    // any copy of these ports does. The request is turned into the controls' own ask on the way.
    p.review.acceptAll = [review](collection::ReviewRequest request) { return review->acceptAll(askOf(std::move(request))); };
    p.review.decline = [review](collection::ReviewRequest request) { return review->decline(askOf(std::move(request))); };
    p.review.saveEdits = [review](QString changeUid, extraction::AiRecordChange edited) {
        return review->saveEdits(std::move(changeUid), std::move(edited));
    };
    p.showInfo = info;
    p.showError = error;
    p.text = textOf;
    p.copyText = [](QString text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    p.openUrl = [](QUrl url) { QDesktopServices::openUrl(url); };
    p.usage = std::make_shared<collection::RecordingRecordViewUsage>();
    p.reports = recordViewReports(wiring);
    return p;
}

//! The program's syncs behind the collection screens' start and refresh.
collection::CollectionSyncPorts syncPorts(contact::ContactService& contacts, CollectionWiring& wiring)
{
    // Builds the three syncs and the test of the extraction's state. They are given separately,
    // and the order in which they run is up to the host.
    collection::CollectionSyncPorts p;
    ExtractionWiring& extractions = wiring.extraction();
    p.collections = [collections = &wiring] { return collections->service().sync(); };
    p.contacts = [&contacts] { return contacts.syncContacts(); };
    // Asks for the service that already exists, which may be null. Both a missing and an
    // uninitialised service answer false, and the question itself does not create one.
    p.extractionInitialized = [extractions = &extractions] {
        const extraction::ExtractionService* service = extractions->builtService();
        return service && service->isInitialized();
    };
    // The extraction sync is the repository's; the service reloads when it brought anything.
    p.extraction = [extractions = &extractions]() -> Future<bool> {
        // The result of the repository's sync says whether anything changed. On false the reload
        // is skipped and false is returned at once.
        Future<bool> synced = extractions->repository().sync();
        const bool changed = co_await synced;
        // Whether a service exists is asked after the sync has finished, because one may have been
        // made while it ran. Without a service the data is stored by the repository and there is
        // nothing to reload.
        if (changed && extractions->hasService()) {
            Future<void> reloaded = extractions->service().reload();
            // The reload is awaited before the result is given, so a caller told that something
            // changed finds the service already reloaded.
            co_await reloaded;
        }
        co_return changed;
    };
    return p;
}

//! The collection screen's navigation, messages and record lookups over the program's
//! services; the opened-collection counter is set beside the screens' usage.
collection::CollectionScreenPorts screenPorts(QPointer<Router> router, CollectionWiring& wiring, ui::Snackbars& bars)
{
    // Leaves collectionOpened unset, which makeCollectionFeatureHost adds because it needs the
    // shared usage object.
    collection::CollectionScreenPorts p;
    // The router is held by QPointer, which turns null when the router is destroyed. A navigation
    // that arrives afterwards is dropped.
    p.navigate = [router](QString location) {
        if (router)
            router->go(location);
    };
    p.warn = [bars = &bars](QString message, QString actionLabel, std::function<void()> action) {
        bars->warning(message, actionLabel, std::move(action));
    };
    p.isStarted = [collections = &wiring] { return collections->service().isInitialized(); };
    // Looks one record up through a query within the service's mine() scope, so a record outside
    // that scope is not found even if it is stored. This is narrower than the record view's read,
    // which takes any record by uid.
    p.recordByUid = [collections = &wiring](QString uid) -> Future<std::optional<collection::Record>> {
        collection::EntityQuery query;
        query.scope = collections->service().mine();
        query.entityUids = {uid};
        query.limit = 1;
        Future<std::vector<collection::Record>> found = collections->service().getEntities(std::move(query));
        std::vector<collection::Record> records = co_await found;
        if (records.empty())
            co_return std::nullopt;
        co_return records.front();
    };
    // Leads from the uid of a change to the record it belongs to. Unlike the review controls, a
    // missing review gives nullopt here instead of a StateError, so the lookup may be asked during
    // start.
    p.recordOfChange = [held = &wiring](QString uid) -> Future<std::optional<QString>> {
        if (!held->hasReview())
            co_return std::nullopt;
        review::ReviewService& reviews = held->review();
        // The change can be looked up only after the review has loaded, so it is initialised here
        // if needed and awaited first.
        if (!reviews.isInitialized()) {
            Future<void> started = reviews.initialize();
            co_await started;
        }
        const std::optional<extraction::AiRecordChange> change = reviews.changeByUid(uid);
        // A change may carry no record uid. It is treated like an unknown change, so the caller
        // does not try to open a record with an empty uid.
        if (!change || change->recordUid().isEmpty())
            co_return std::nullopt;
        co_return change->recordUid();
    };
    // The set of uids that refreshRecords gives back is dropped. The caller learns when the
    // refresh has ended and must read the record again to see its content.
    p.pullRecord = [collections = &wiring](QString uid) -> Future<void> {
        Future<QSet<QString>> pulled = collections->service().refreshRecords({uid});
        co_await pulled;
    };
    // A draft opens with the chats it came from, and so does a record with a change waiting.
    p.opensWithChats = [waiting = &wiring.reviewWaiting()](const collection::Record& record) {
        const std::optional<std::vector<collection::RecordChat>> pending = pendingChatsOf(*waiting, record.uid());
        // The pointer refers to the local optional and is valid for the length of this call. Null
        // says that no change is waiting, which differs from a waiting change with an empty list
        // of chats.
        return collection::RecordReviewMode::opensWithChats(record, pending ? &*pending : nullptr);
    };
    return p;
}

//! The record chats panel over the chat service, the chat media cache, the file actions
//! and the workspace's members; the record reads and saves are the record view's.
//! The temporary root of \a paths, once the roots are started.
Future<QString> startedTemporaryRoot(files::FilePaths* paths)
{
    // Initialises the paths just when that has not happened, and waits for it, since the temporary
    // root is read right after.
    if (!paths->isInitialized()) {
        Future<void> ready = paths->initialize();
        co_await ready;
    }
    co_return paths->temporaryRoot();
}

// Takes the finished record view ports and copies their reads, saves and clipboard, so the chats
// panel and the record view act on records in the same way. The view's ports must be complete
// before this call, because later changes to them do not reach the copies.
collection::RecordChatsPorts recordChatsPorts(const collection::RecordViewPorts& view,
                                              std::function<chat::ChatService&()> chats, chat::ChatUsage& usage,
                                              std::function<files::FileService&()> fileService, files::FilePaths& paths,
                                              files::MediaCalls media, const TextTable& texts, AccountsWiring& accounts,
                                              const review::ReviewWaiting& waiting, ui::Snackbars& bars)
{
    collection::RecordChatsPorts p;
    // Each chat read calls chats() afresh, so the chat service is needed when the panel asks and
    // not when the ports are built.
    p.reads.fetchRoom = [chats](QString roomId) { return chats().queries().fetchRoom(std::move(roomId)); };
    p.reads.fetchEventById = [chats](QString roomId, QString eventId) {
        return chats().queries().fetchEventById(std::move(roomId), std::move(eventId));
    };
    p.reads.fetchRange = [chats](QString roomId, QDateTime from, QDateTime to) {
        return chats().queries().fetchRange(std::move(roomId), std::move(from), std::move(to));
    };
    p.reads.modelContext = [chats] { return chats().modelContext(); };
    p.attach.visible = view.visible;
    p.attach.save = view.save;
    // The event is first turned into a Matrix file description, and the file service then resolves
    // the media for it.
    p.attach.download = [fileService](chat::ChatEvent event) {
        return fileService().resolveChatMedia(files::MatrixFile::fromChatEvent(event));
    };
    p.attach.openFile = [media](QString path, QString name) {
        return files::AppFile::fromFile(media, std::move(path), std::move(name));
    };
    p.attach.copy = [media](std::shared_ptr<files::AppFile> file, QString target) {
        return files::FileActions::copy(media, std::move(file), std::move(target));
    };
    p.attach.temporaryFolder = [paths = &paths] { return startedTemporaryRoot(paths); };
    // An empty user id means that no member is known and becomes nullopt, so that no record is
    // given an empty member uid.
    p.attach.teamMemberUid = [&accounts]() -> std::optional<QString> {
        const QString user = accounts.users().orgUserData().user;
        return user.isEmpty() ? std::nullopt : std::optional(user);
    };
    p.attach.now = [] { return utils::nowInstant(); };
    p.pendingChats = [waiting = &waiting](QString uid) { return pendingChatsOf(*waiting, uid); };
    // Keeps two cases apart: a member without a full name gives an empty string, a uid that is not
    // among the members gives nullopt. The panel can thus tell a nameless member from a stranger.
    p.memberName = [&accounts](QString uid) -> std::optional<QString> {
        for (const user::OrganisationUser& member : accounts.users().users())
            if (member.user == uid)
                return member.users.fullName.value_or(QString());
        return std::nullopt;
    };
    // The fixed word tells the chat counters where the chat was opened from, here from a record.
    p.chatOpened = [usage = &usage] { usage->openingChat(QStringLiteral("record")); };
    p.copyText = view.copyText;
    p.showSuccess = [bars = &bars](QString t) { bars->showSuccess(t); };
    p.showError = [bars = &bars](QString t) { bars->showError(t); };
    // The count is passed twice: as a number to choose the plural form, and as text to fill the
    // placeholder. For 3 the table gets 3 and the argument list {"3"}.
    p.plural = [texts = &texts](QString key, qint64 count) {
        return texts->plural(key, count, {QString::number(count)});
    };
    return p;
}

//! The review controls over the review service, asking their questions through \a prompts
//! and counting cancellations in \a usage.
std::shared_ptr<const autopilot::ReviewActions> reviewActions(QPointer<autopilot::ReviewPrompts> prompts,
                                                              std::shared_ptr<collection::CollectionUsage> usage,
                                                              CollectionWiring& wiring, const TextTable& texts,
                                                              ui::Snackbars& bars)
{
    // One accessor, copied into the closures below. It throws StateError when used before the
    // program's start has made the review, so accepting and declining need the review but building
    // the controls does not.
    const auto service = startedReview(wiring);
    autopilot::ReviewActionsPorts p;
    p.accept = [service](QStringList changes, QString method, QVariantMap properties, QStringList records,
                         bool skipStale) {
        return service().accept(std::move(changes), std::move(method), std::move(properties), std::move(records),
                                skipStale);
    };
    p.decline = [service](QStringList changes, QString method, QVariantMap properties, QStringList records) {
        return service().decline(std::move(changes), std::move(method), std::move(properties), std::move(records));
    };
    // Copies the two results of the service into the controls' own struct by position, records
    // first and changes second. This keeps the controls independent of the service's type.
    p.unreviewedIn = [service](QString collection) -> Future<autopilot::ReviewActionsPorts::Waiting> {
        const review::ReviewService::Waiting waiting = co_await service().unreviewedIn(std::move(collection));
        co_return autopilot::ReviewActionsPorts::Waiting{waiting.records, waiting.changes};
    };
    // False both when the prompts object is gone and when it cannot ask at the moment, so the
    // controls can find out before they pose a question.
    p.hasRootView = [prompts] { return prompts && prompts->canAsk(); };
    // When the prompts are gone the answer is an immediate false, the same as a refusal, and
    // onConfirm is not run. Nothing is accepted or deleted without somebody having been asked.
    p.confirm = [prompts](autopilot::ReviewQuestion question, std::function<Future<void>()> onConfirm) {
        return prompts ? prompts->confirm(std::move(question), std::move(onConfirm)) : Future<bool>::ready(false);
    };
    // nullopt stands for no answer, and it is also what comes back at once when the prompts no
    // longer exist.
    p.pickReason = [prompts](std::optional<QRectF> anchor) {
        return prompts ? prompts->pickReason(anchor)
                       : Future<std::optional<autopilot::DeclineReasonAnswer>>::ready(std::nullopt);
    };
    p.text = [texts = &texts](QString key, QStringList args) { return texts->tr(key, args); };
    p.plural = [texts = &texts](QString key, int count) { return texts->plural(key, count); };
    // The action behind the label and the time shown are passed through to the bar, so a message
    // can offer a button for a limited time.
    p.info = [bars = &bars](QString text, QString label, std::function<void()> action, std::chrono::milliseconds shown) {
        bars->info(text, label, std::move(action), shown);
    };
    p.warning = [bars = &bars](QString text) { bars->warning(text); };
    p.error = [bars = &bars](QString text, QString label, std::function<void()> action) {
        bars->error(text, label, std::move(action));
    };
    // The decline reasons go to the collection analytics sink, which records them until the
    // program has an analytics service.
    p.declineReason = [analytics = wiring.analytics()](const std::vector<collection::ReviewedItem>& items,
                                                       QString method, QString reason) {
        if (analytics)
            analytics->declineReason(items, method.toStdString(), reason.toStdString());
    };
    // An edit of a pending change replaces it in the extraction service, behind the
    // revisions queued before it.
    p.reviseChange = [extractions = &wiring.extraction()](QString uid, extraction::AiRecordChange edited) -> Future<bool> {
        extraction::ExtractionService* service = extractions->builtService();
        if (!service)
            throw StateError("The extraction service has not started");
        Future<std::optional<extraction::AiRecordChange>> revised =
            service->reviseChange(std::move(uid), [edited = std::move(edited)](extraction::AiRecordChange) { return edited; });
        co_return (co_await revised).has_value();
    };
    // The controls name their counters by text, and two names are known here. Another name is
    // ignored without a message, so a new counter needs a branch here as well as its enum value.
    p.countCollection = [usage](QString name) {
        if (!usage)
            return;
        if (name == QLatin1String("acceptAllCancelled"))
            usage->countCollection(collection::CollectionUsageCount::acceptAllCancelled);
        else if (name == QLatin1String("declineUndone"))
            usage->countCollection(collection::CollectionUsageCount::declineUndone);
    };
    return std::make_shared<const autopilot::ReviewActions>(std::move(p));
}

//! The collection screen's bars: the review controls \a review, the delete question asked
//! through \a prompts, the reads of reviewed records and their deletion.
collection::CollectionBarsPorts barsPorts(QPointer<autopilot::ReviewPrompts> prompts,
                                          std::shared_ptr<const autopilot::ReviewActions> review,
                                          CollectionWiring& wiring, ui::Snackbars& bars)
{
    // Builds the bars' ports around the same review controls that the record view uses, which is
    // why the controls are passed in and not made here.
    collection::CollectionBarsPorts p;
    p.review = std::move(review);
    // Asks without a follow-up action, so the caller acts on the answer itself. A missing prompts
    // object counts as no, and the deletion does not go ahead.
    p.confirm = [prompts](autopilot::ReviewQuestion question) {
        return prompts ? prompts->confirm(std::move(question)) : Future<bool>::ready(false);
    };
    // Reads a record by uid in the reviewed scope, so a draft gives nullopt. The screen's
    // recordByUid runs the same query with the scope mine() instead.
    p.reviewedRecord = [collections = &wiring](QString uid) -> Future<std::optional<collection::Record>> {
        collection::EntityQuery query;
        query.scope = collection::ReviewScope::reviewedOnly();
        query.entityUids = {uid};
        query.limit = 1;
        std::vector<collection::Record> found = co_await collections->service().getEntities(std::move(query));
        if (found.empty())
            co_return std::nullopt;
        co_return found.front();
    };
    p.deleteRecord = [collections = &wiring](collection::Record record) { return collections->service().deleteRecord(std::move(record)); };
    p.showError = [bars = &bars](QString text) { bars->showError(text); };
    return p;
}

//! The extraction service of \a extractions once the program's start has made and
//! initialised it, else null.
extraction::ExtractionService* startedExtraction(ExtractionWiring& extractions)
{
    // Two states give null: no service made yet, and one made but still uninitialised. Callers
    // therefore need a single null test before they read the agent.
    extraction::ExtractionService* service = extractions.builtService();
    return service && service->isInitialized() ? service : nullptr;
}

//! The list's autopilot ports over the extraction service's settings of the member.
void bindAutopilot(collection::CollectionListPorts& list, ExtractionWiring& extractions)
{
    // Reads as on when three things hold: the member has an agent, the agent is enabled and it
    // reads this collection. The order of the tests matters, since agent() may be null.
    list.autopilotOn = [extractions = &extractions](QString uid) {
        const extraction::ExtractionService* service = startedExtraction(*extractions);
        return service && service->agent() && service->agent()->enabled() && service->agent()->reads(uid);
    };
    // Tells whether the agent holds a watch for the collection, whether or not the agent is
    // enabled. autopilotOn above answers the narrower question.
    list.autopilotWatches = [extractions = &extractions](QString uid) {
        const extraction::ExtractionService* service = startedExtraction(*extractions);
        return service && service->agent() && service->agent()->watchFor(uid) != nullptr;
    };
    // Completes without an error when there is no started service or no agent, because then no
    // watch exists that could be forgotten.
    list.forgetAutopilotWatch = [extractions = &extractions](QString uid, QSet<QString> existing) -> Future<void> {
        extraction::ExtractionService* service = startedExtraction(*extractions);
        if (!service || !service->agent())
            co_return;
        // The edit works from the current agent and yields a new one, which is saved as a whole.
        // The agent held by the service is not altered here.
        Future<extraction::ExtractionAgent> saved =
            service->saveAgent(extraction::AutopilotEdits::forget(*service->agent(), uid, existing));
        co_await saved;
    };
    // Watches the settings through a small QObject made for this watch. The returned function ends
    // it, and the list must call that function, since the object has no parent that would delete
    // it.
    list.watchAutopilot = [extractions = &extractions](std::function<void()> changed) -> std::function<void()> {
        // Before the program's start has made the service there is nothing to watch yet;
        // the list asks again on every change of the collections.
        extraction::ExtractionService* service = extractions->builtService();
        // Returns an empty function instead of a null one, so the caller can call the result
        // without testing it.
        if (!service)
            return [] {};
        // Serves as the context of the connection. Qt drops a connection when its context object
        // is destroyed, so deleting this object is enough to stop the calls.
        auto* watch = new QObject();
        QObject::connect(service, &extraction::ExtractionService::agentChanged, watch, [changed] { changed(); });
        // The QPointer is null once the object has been deleted, and deleting null does nothing,
        // so calling the returned function twice does no harm.
        return [watch = QPointer<QObject>(watch)] { delete watch.data(); };
    };
}

} // namespace collection_bindings

namespace collection_bindings {

//! The contact book as the collection model reads it.
class ContactBookLookup final : public collection::ContactsLookup
{
public:
    // Keeps references to both objects, which must outlive the lookup even though the lookup
    // itself is handed out as a shared pointer.
    ContactBookLookup(contact::ContactService& contacts, const TextTable& texts) : m_contacts(contacts), m_texts(texts) {}

    // Converts the service's contact with entryOf, as contacts() does, so an entry looks the same
    // whether it was found by uid or taken from the list.
    std::optional<collection::ContactEntry> contactByUid(const QString& uid) const override
    {
        const std::optional<contact::SupabaseContact> found = m_contacts.contactByUid(uid);
        if (!found)
            return std::nullopt;
        return entryOf(*found, m_texts);
    }
    // Builds a new list on each call and keeps no cache, so the result shows the contact book at
    // that moment. Callers that need it several times should hold on to it.
    std::vector<collection::ContactEntry> contacts() const override
    {
        std::vector<collection::ContactEntry> out;
        for (const contact::SupabaseContact& c : m_contacts.contacts())
            out.push_back(entryOf(c, m_texts));
        return out;
    }

private:
    static collection::ContactEntry entryOf(const contact::SupabaseContact& c, const TextTable& texts)
    {
        collection::ContactEntry entry;
        entry.uid = c.uid;
        entry.name = c.name;
        // The display name is worked out from the name and the identifiers, with the translated
        // text for an unknown user as the fallback. The raw name is kept beside it, so an unnamed
        // contact can still be recognised.
        entry.displayName = collection::contact_text::displayName(c.name, c.identifiers, text(texts, QStringLiteral("common.unknown_user"), {}));
        for (const contact::ContactIdentifier& identifier : c.identifiers)
            entry.identifiers.push_back({identifier.scheme, identifier.value});
        return entry;
    }

    contact::ContactService& m_contacts;
    const TextTable& m_texts;
};

} // namespace collection_bindings

// Hands the lookup out under its interface. The class stays private to the bindings, and the
// contacts and texts passed in must outlive the returned object.
std::shared_ptr<const collection::ContactsLookup> contactsLookup(contact::ContactService& contacts, const TextTable& texts)
{
    return std::make_shared<collection_bindings::ContactBookLookup>(contacts, texts);
}

// Puts the ports together in an order that matters: the scope comes first and gets the shared
// usage, then the review controls that use it, then the record view, and then the chats panel that
// copies from the record view. The usage pointer must not be null, because it is dereferenced on
// the way.
std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router, location::LocationService& places,
                                                                              contact::ContactService& contacts,
                                                                              std::function<chat::ChatService&()> chats,
                                                                              const std::shared_ptr<UsageCounters>& usage,
                                                                              CollectionWiring& wiring,
                                                                              FillWiring& fills,
                                                                              FileWiring& fileWiring,
                                                                              const TextTable& texts,
                                                                              ui::Snackbars& bars,
                                                                              ShellHost& shell,
                                                                              network::NetworkUtils& network,
                                                                              autopilot::ReviewPrompts& prompts,
                                                                              CollectionAssistantHooks assistant,
                                                                              std::function<void()> openSearch)
{
    namespace cb = collection_bindings;
    // Navigation closures share this QPointer instead of the router reference, so they turn into
    // no-ops once the router is gone.
    QPointer<Router> to(&router);
    const auto go = [to](QString location) {
        if (to)
            to->go(location);
    };
    const auto key = [texts = &texts](QString k) { return cb::text(*texts, k, {}); };
    const auto textWith = [texts = &texts](const QString& k, const QString& arg) { return cb::text(*texts, k, arg); };

    collection::CollectionFeatureHost::Ports ports;
    ports.text = textWith;
    // A search given by the caller wins. Without one the search route is pushed on the router. The
    // function is tested before it is moved from.
    ports.openSearch = openSearch ? std::move(openSearch) : std::function<void()>([to] {
        if (to)
            to->push(QStringLiteral("/home/search"));
    });
    // The ask buttons open the assistant's panel beside the screen, named by their source.
    ports.askAssistant = [host = &shell](QString source) {
        AppShellState* shown = host->shown();
        // The shell offers a toggle and no plain open, so the panel's visibility is tested first.
        // Otherwise a second press of an ask button would close the panel. Without a shown shell
        // the press does nothing.
        if (shown && !shown->aiVisible())
            shown->toggleAi(source);
    };
    ports.scope = cb::scopePorts(wiring, texts);
    // Replaces the default recorder made by scopePorts. This has to come before the review
    // controls and the opened-collection counter below, because both copy ports.scope.usage as it
    // is at that moment.
    ports.scope.usage = usage;
    ports.fieldEditors = cb::fieldEditorPorts(places, contacts, fileWiring, wiring.reference(), texts, wiring.accounts(), bars);
    // Set here and not in fieldEditorPorts, because that builder is not given the collection
    // wiring. The environment is shared with the wiring.
    ports.fieldEditors.environment = wiring.sharedEnvironment();
    // Each hook of the assistant is moved out once, here or further down. A hook must not be read
    // again after its move.
    ports.scope.attachToAssistant = std::move(assistant.attach);
    ports.scope.detachFromAssistant = std::move(assistant.detach);
    ports.syncs = cb::syncPorts(contacts, wiring);
    // One set of review controls for the record view and the bars, asking in the root view.
    const QPointer<autopilot::ReviewPrompts> asked(&prompts);
    // Held by shared pointer and given to both the record view and the bars, so the two ask, count
    // and report in the same way.
    const auto review = cb::reviewActions(asked, ports.scope.usage, wiring, texts, bars);
    ports.recordView = cb::recordViewPorts(wiring, texts, bars, review);
    // Replaces the default recorder of recordViewPorts, so the record view counts into the same
    // object as the other screens.
    ports.recordView.usage = usage;
    ports.screen = cb::screenPorts(to, wiring, bars);
    // Reads ports.recordView, which must be filled by now, and moves the chat accessor, so chats
    // must not be used after this call.
    ports.recordChats = cb::recordChatsPorts(ports.recordView, std::move(chats), *usage, fileWiring.serviceAccess(),
                                             fileWiring.paths(), fileWiring.mediaLibrary(), texts, wiring.accounts(),
                                             wiring.reviewWaiting(), bars);
    // The opened collection is counted with the screens' other usage.
    ports.screen.collectionOpened = [usage = ports.scope.usage](QString collectionUid) {
        if (usage)
            usage->collectionOpened(collectionUid);
    };
    ports.isConnected = [network = &network] { return cb::connectedNow(*network); };
    // The context object limits the connection: Qt drops it when the context is destroyed. The
    // reported flag is ignored on purpose, since the listener asks isConnected for the state,
    // which also covers the time before the first report.
    ports.watchConnectivity = [network = &network](QObject* context, std::function<void()> changed) {
        QObject::connect(network, &network::NetworkUtils::connectionChanged, context,
                         [changed](bool) { changed(); });
    };

    // A reference into ports, used to shorten the lines below. It must not be kept by a closure,
    // because ports is a local that is moved from at the end.
    collection::CollectionListPorts& list = ports.list;
    list.collections = [collections = &wiring] { return collections->service().types(); };
    list.isInitialized = [collections = &wiring] { return collections->service().isInitialized(); };
    list.initialize = [collections = &wiring] { return collections->service().initialize(); };
    list.setListener = [collections = &wiring](const std::string& name, std::function<void()> callback) {
        collections->service().setListener(name, std::move(callback));
    };
    list.removeListener = [collections = &wiring](const std::string& name) { collections->service().removeListener(name); };
    // Counts by collection and sets no scope on the query, so the query's default scope applies.
    list.countRecords = [collections = &wiring](QString uid) {
        collection::EntityQuery query;
        query.entityTypeUids = {uid};
        return collections->service().countEntities(std::move(query));
    };
    list.deleteCollection = [collections = &wiring](QString uid) { return collections->service().deleteCollection(uid); };
    list.isConnected = [network = &network] { return network->isConnected(); };
    list.open = go;
    list.unreviewedCounts = [waiting = &wiring.reviewWaiting()] { return waiting->unreviewedCounts.value(); };
    // Returns the function that ends the watch. It carries the listener id, and without calling it
    // the listener stays registered.
    list.watchUnreviewedCounts = [waiting = &wiring.reviewWaiting()](std::function<void()> changed) {
        const int id = waiting->unreviewedCounts.listen([changed](const QHash<QString, int>&) { changed(); });
        return std::function<void()>([waiting, id] { waiting->unreviewedCounts.unlisten(id); });
    };
    // The list's syncs are the host's (ports.syncs), as the table's and gallery's are.
    cb::bindAutopilot(list, wiring.extraction());
    list.openingCollection = [usage = ports.scope.usage](QString source) {
        if (usage)
            usage->openingCollection(source);
    };
    // The screens' product events go to the collection area's one sink.
    const auto track = [analytics = wiring.analytics()](analytics::AnalyticsEvent event,
                                                         const collection::CollectionAnalytics::Properties& properties) {
        analytics->track(event, properties);
    };
    list.track = track;
    list.showWarning = [bars = &bars](QString t) { bars->showWarning(t); };
    list.showError = [bars = &bars](QString t) { bars->showError(t); };
    list.text = key;

    // One offer object is shared by the creation screen, which adds new collections to it, and the
    // banner, which shows it. Two separate offers would leave the banner without the collections
    // just created.
    const std::shared_ptr<extraction::ExtractionFillOffer> offer = fills.fillOffer();

    collection::CreateCollectionPorts& create = ports.create;
    create.currentOrganisation = [accounts = &wiring.accounts()] { return accounts->currentWorkspaceUid(); };
    create.createCollection = [collections = &wiring](collection::Collection c) { return collections->service().createCollection(std::move(c)); };
    create.createSchemaField = [collections = &wiring](collection::SchemaFieldPtr f) { return collections->service().createSchemaField(std::move(f)); };
    create.updateCollection = [collections = &wiring](collection::Collection c) { return collections->service().updateCollection(std::move(c)); };
    // Gives a copy of the cached collection, or nullopt for an uid that is not cached. The list is
    // held in a local, so the iterator stays valid until the copy is made.
    create.cachedCollection = [collections = &wiring](QString uid) -> std::optional<collection::Collection> {
        const auto all = collections->service().types();
        const auto found = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.uid() == uid; });
        return found == all.end() ? std::nullopt : std::optional(*found);
    };
    create.addFillOffer = [offer](QStringList uids) { return offer->addNew(std::move(uids)); };
    create.open = go;
    create.sendAssistantPrompt = std::move(assistant.sendPrompt);
    create.showError = [bars = &bars](QString t) { bars->showError(t); };
    create.text = key;
    create.track = track;

    collection::FillOfferBannerPorts& banner = ports.banner;
    banner.offer = offer;
    banner.collections = [collections = &wiring] { return collections->service().types(); };
    // The assistant's way of accepting the offer is preferred. Without it the fill wiring accepts
    // the shared offer, with the collections read when the button is pressed and not while
    // binding.
    if (assistant.acceptFillOffer)
        banner.acceptFillOffer = std::move(assistant.acceptFillOffer);
    else
        banner.acceptFillOffer = [offer, fills = &fills, collections = &wiring] {
            return fills->acceptFillOffer(offer, collections->service().types());
        };
    banner.showInfo = [bars = &bars](QString t) { bars->showInfo(t); };
    banner.showError = [bars = &bars](QString t) { bars->showError(t); };
    banner.text = textWith;

    collection::CollectionSettingsPorts& settings = ports.settings;
    settings.editCollection = [collections = &wiring](QString uid, collection::Collection::Changes changes) {
        return collections->service().editCollection(std::move(uid), std::move(changes));
    };
    // A reorder stores its changed indexes in one write and one push.
    settings.reorderFields = [collections = &wiring](QString uid, QStringList fieldUids) {
        return collections->service().reorderFields(std::move(uid), std::move(fieldUids));
    };
    // Asks just for the presence of an agent, while autopilotEnabled also requires it to be
    // switched on. The settings can thus tell a missing agent from one that is turned off. Before
    // the extraction has started both answer false.
    settings.hasAutopilotAgent = [extractions = &wiring.extraction()] {
        const extraction::ExtractionService* service = cb::startedExtraction(*extractions);
        return service && service->agent();
    };
    settings.autopilotEnabled = [extractions = &wiring.extraction()] {
        const extraction::ExtractionService* service = cb::startedExtraction(*extractions);
        return service && service->agent() && service->agent()->enabled();
    };
    settings.showError = [bars = &bars](QString t) { bars->showError(t); };
    // This call and the next add their own ports to the same settings reference. Both have to run
    // before ports is moved into the host, or their additions would be lost.
    bindRecordExport(settings, wiring, fileWiring, contacts, bars);
    bindFieldSettings(settings, wiring, fills, std::move(assistant.startRefill), bars);
    ports.bars = cb::barsPorts(asked, review, wiring, bars);
    // Everything bound so far changes hands here. The references list, create, banner and settings
    // must not be used after this line.
    return std::make_unique<collection::CollectionFeatureHost>(std::move(ports));
}

namespace {

//! The share sheet's lines, each record sent or failed also reported to the collection
//! analytics with the context the sheet was opened with.
class RecordSendReports final : public chatui::RecordingShareToChatReports
{
public:
    // Keeps a reference to the wiring, which must outlive the reports, and takes ownership of the
    // callback, which may be empty.
    RecordSendReports(CollectionWiring& wiring, std::function<void()> closedUnsent)
        : m_wiring(wiring), m_closedUnsent(std::move(closedUnsent))
    {
    }

    // Lets the base class record the event first and then tells the caller, if it gave a callback.
    // The other overrides also start with the base class, so its record stays complete.
    void closedUnsent() override
    {
        RecordingShareToChatReports::closedUnsent();
        if (m_closedUnsent)
            m_closedUnsent();
    }

    void recordSent(const QVariantMap& context, int fileCount, bool directChat, bool textEdited) override
    {
        RecordingShareToChatReports::recordSent(context, fileCount, directChat, textEdited);
        // The sink is fetched at each report, and the loosely typed context is turned into ordered
        // properties for it.
        m_wiring.analytics()->recordSent(propertiesOf(context), fileCount, directChat, textEdited);
    }

    void recordSendFailed(const QVariantMap& context, const std::exception_ptr& error, int fileCount,
                          bool directChat) override
    {
        RecordingShareToChatReports::recordSendFailed(context, error, fileCount, directChat);
        // The analytics get the type of the error as text, while the error itself goes just to the
        // base class above.
        m_wiring.analytics()->recordSendFailed(propertiesOf(context), errorType(error).toStdString(), fileCount,
                                               directChat);
    }

private:
    //! The context's set values, the send context's own keys first in their order; an empty
    //! or null one is left out.
    static collection::CollectionAnalytics::Properties propertiesOf(const QVariantMap& context)
    {
        // Fixes the order of the known keys, because a QVariantMap sorts its keys by name and
        // would lose it. Being static, the list is built once.
        static const QStringList kOrder{QStringLiteral("method"),         QStringLiteral("surface"),
                                        QStringLiteral("source"),         QStringLiteral("collection_id"),
                                        QStringLiteral("$ai_session_id"), QStringLiteral("$ai_trace_id")};
        // Starts with the known keys and appends the others in the map's sorted order. A context
        // of surface "list", method "" and extra "1" yields surface and then extra: method is
        // dropped as empty, and the known keys that are missing are dropped as null.
        QStringList keys = kOrder;
        for (const QString& key : context.keys())
            if (!kOrder.contains(key))
                keys.append(key);
        collection::CollectionAnalytics::Properties out;
        for (const QString& key : keys) {
            // For a key that is not in the map, value() gives an invalid variant, which counts as
            // null. The known keys can therefore be tried without checking first whether they are
            // present.
            const QVariant value = context.value(key);
            // A false or a 0 is kept, since its text is "false" or "0" and not empty.
            if (!value.isNull() && !value.toString().isEmpty())
                out.set(key, analytics::analyticsValueOf(value));
        }
        return out;
    }

    CollectionWiring& m_wiring;
    std::function<void()> m_closedUnsent;
};

// Gives the sidebar its collections and unreviewed counts, and joins the listeners of two sources
// under one name. A listener is told both when the service reports a change and when the counts
// move.
class CollectionShellPort : public CollectionsPort
{
public:
    CollectionShellPort(CollectionWiring& wiring, std::function<void(const QString&)> openingCollection)
        : m_wiring(wiring), m_openingCollection(std::move(openingCollection))
    {
    }
    // Ends the count listeners, whose closures hold the sidebar's callbacks and would otherwise
    // still be called. The wiring must therefore still exist when this object is destroyed.
    ~CollectionShellPort() override
    {
        for (const int id : std::as_const(m_countListeners))
            m_wiring.reviewWaiting().unreviewedCounts.unlisten(id);
    }

    std::vector<SidebarCollection> collections() const override
    {
        std::vector<SidebarCollection> out;
        // Asks whether a service exists before using it, so an early sidebar gets an empty list
        // and reading it does not create the service.
        if (!m_wiring.hasService())
            return out;
        for (const auto& c : m_wiring.service().types())
            out.push_back({c.uid(), c.name()});
        return out;
    }
    QHash<QString, int> unreviewedCounts() const override { return m_wiring.reviewWaiting().unreviewedCounts.value(); }
    // Registers the callback with both sources. Unlike collections(), this calls service() without
    // asking whether one exists.
    void addListener(const QString& name, std::function<void()> callback) override
    {
        // Adding under a known name replaces the earlier listener. Without this step the insert
        // below would overwrite the stored id, and the old count listener could no longer be
        // ended.
        removeListener(name);
        m_wiring.service().setListener(name.toStdString(), callback);
        // The service finds its listeners by name but the counts give out a number, so the number
        // is stored under the name for the later removal.
        m_countListeners.insert(name, m_wiring.reviewWaiting().unreviewedCounts.listen(
                                          [callback](const QHash<QString, int>&) { callback(); }));
    }
    // Works for a name that was not added, too, as the id is looked up before it is used.
    // addListener relies on this when it clears a name for the first time.
    void removeListener(const QString& name) override
    {
        // A retired service took its listeners with it; none is built to remove one from.
        if (m_wiring.hasService())
            m_wiring.service().removeListener(name.toStdString());
        // The count listener is ended even when the service is gone, because the counts belong to
        // the review state and not to the service.
        if (const auto id = m_countListeners.find(name); id != m_countListeners.end()) {
            m_wiring.reviewWaiting().unreviewedCounts.unlisten(id.value());
            m_countListeners.erase(id);
        }
    }
    void openingCollection(const QString& source) override
    {
        // The callback is optional, and without one the opening is simply not counted.
        if (m_openingCollection)
            m_openingCollection(source);
    }

private:
    CollectionWiring& m_wiring;
    std::function<void(const QString&)> m_openingCollection;
    // From listener name to the id issued by the unreviewed counts. An entry exists exactly while
    // that count listener is registered.
    QHash<QString, int> m_countListeners;
};

} // namespace

// Hands out the port under its interface. The wiring is kept by reference and must outlive the
// last holder of the shared pointer.
std::shared_ptr<CollectionsPort> collectionShellPort(CollectionWiring& wiring,
                                                     std::function<void(const QString& source)> openingCollection)
{
    return std::make_shared<CollectionShellPort>(wiring, std::move(openingCollection));
}

// Makes the reports for one opening of the share sheet. closedUnsent may be empty, and the wiring
// must outlive the returned object.
std::shared_ptr<chatui::ShareToChatReports> recordSendReports(CollectionWiring& wiring, std::function<void()> closedUnsent)
{
    return std::make_shared<RecordSendReports>(wiring, std::move(closedUnsent));
}

} // namespace pellum::app
