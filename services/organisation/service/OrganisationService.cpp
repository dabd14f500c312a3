/*
 * Keeps the lists of workspaces and invites in memory, together with a copy of the current
 * workspace, and tells registered callbacks when they change. Data flows one way: a pull fills the
 * local tables, refreshData reads them into the lists, reconcileCurrentOrganisation picks the
 * current workspace from those, and then callbacks run. That order matters, since each step reads
 * what the one before it left. Choosing a workspace by hand flushes the one being left, then sets,
 * stores and announces the new one. Wiping empties the memory and the repository, then hands the
 * instance to its holder to be retired.
 */
#include "services/organisation/service/OrganisationService.h"

#include "core/async/Async.h"
#include "core/async/Scheduler.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <algorithm>

namespace pellum::organisation {

namespace {

//! Runs an awaited callback as a task of its own, after the walk over the map.
Future<void> runAsTask(OrganisationService::Callback callback)
{
    // The posted job completes this in a later scheduler turn, so the callback isn't entered from
    // inside the loop that collects the futures. The callback is a by-value parameter and lives in
    // the coroutine until it is done.
    Completer<void> turn;
    async::Scheduler::post([turn]() mutable { turn.complete(); });
    Future<void> next = turn.future();
    co_await next;
    Future<void> done = callback();
    co_await done;
}

} // namespace

// The repository slot receives a factory, not a repository. The factory reads the accounts when it
// runs, on first use, and so gets the parts completed in the body below.
OrganisationService::OrganisationService(OrganisationServiceDependencies dependencies)
    : Wipe("OrganisationService"), m_deps(std::move(dependencies)),
      m_repository([this] {
          return std::make_unique<OrganisationRepository>(m_deps.accounts, [this] { return refreshData(); },
                                                          m_repository.retirement());
      })
{
    // Checked before the fallback below copies the flush port, which has to be set by then.
    requirePorts("OrganisationService", {{"storedCurrent", bool(m_deps.storedCurrent)},
                                         {"storeCurrent", bool(m_deps.storeCurrent)},
                                         {"flush", bool(m_deps.flush)},
                                         {"resetDataServices", bool(m_deps.resetDataServices)},
                                         {"retire", bool(m_deps.retire)}});
    // The fallback flushes, ignores the confirmation and answers true, so a switch goes ahead
    // without a question.
    if (!m_deps.flushConfirming) {
        m_deps.flushConfirming = [flush = m_deps.flush](QString uid, std::function<Future<bool>(int)>) -> Future<bool> {
            Future<void> flushed = flush(std::move(uid));
            co_await flushed;
            co_return true;
        };
    }
    // Completed before the logo files are built, because they take their backend from it.
    m_deps.accounts = user::AccountsEnvironment::completed(std::move(m_deps.accounts));
    if (!m_deps.logoFiles)
        m_deps.logoFiles = std::make_shared<LogoFiles>(m_deps.accounts.backend);
}

OrganisationRepository& OrganisationService::repository()
{
    return m_repository.get();
}

// The reference points into the held copy, which a repair after a pull overwrites and a wipe
// destroys. Copy what is needed before awaiting something.
const Organisation& OrganisationService::currentOrganisation() const
{
    if (!m_current)
        throw StateError("No organisation is currently selected");
    return *m_current;
}

// Hides a workspace as soon as one loaded invite carries its uid. With workspaces A and B and an
// invite to B, the answer is A alone. An invite without a uid matches nothing.
std::vector<Organisation> OrganisationService::organisations() const
{
    std::vector<Organisation> visible;
    for (const Organisation& o : m_organisations) {
        const bool invitedOnly = std::any_of(m_invites.begin(), m_invites.end(), [&o](const OrganisationInvite& i) {
            return i.organisationUid == o.uid;
        });
        if (!invitedOnly)
            visible.push_back(o);
    }
    return visible;
}

void OrganisationService::storeCallback(const std::string& name, bool awaited, Callback callback)
{
    // Replacing in place keeps the order of registration, which is the order in which
    // callCallbacks walks the entries.
    for (Entry& e : m_callbacks) {
        if (e.name == name) {
            e.awaited = awaited;
            e.callback = std::move(callback);
            return;
        }
    }
    m_callbacks.push_back(Entry{name, awaited, std::move(callback)});
}

// An unknown name removes nothing. A walk already under way works on its own copy and still calls
// the removed callback.
void OrganisationService::disposeCallback(const std::string& name)
{
    std::erase_if(m_callbacks, [&name](const Entry& e) { return e.name == name; });
}

// Reloads share one lock and run one after another, so a slow earlier read can't overwrite the
// lists of a later one.
Future<void> OrganisationService::refreshData()
{
    return m_refreshLock.run([this] { return loadLists(); });
}

Future<void> OrganisationService::loadLists()
{
    LocalOrganisationRepository& local = repository().local();
    Future<std::vector<Organisation>> organisations = local.organisations().getAll();
    Future<std::vector<OrganisationInvite>> invites = local.getInvites();
    std::vector<Organisation> loaded = co_await organisations;
    std::vector<OrganisationInvite> open = co_await invites;
    // Both lists are replaced together once both reads have succeeded, with no await in between.
    // Other code thus doesn't see new workspaces beside old invites, and a failed read leaves the
    // former lists.
    m_organisations = std::move(loaded);
    m_invites = std::move(open);
}

std::optional<Organisation> OrganisationService::oldestVisible() const
{
    std::vector<Organisation> visible = organisations();
    if (visible.empty())
        return std::nullopt;
    // Stable, so workspaces created at the same time keep their loaded order and the choice
    // between them doesn't vary for the same list.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const Organisation& a, const Organisation& b) { return a.createdAt < b.createdAt; });
    return visible.front();
}

// Chooses in three steps: the stored uid if it is visible, else the oldest visible workspace, else
// none. With "x" stored and "a" (older) and "b" visible, "a" becomes current and is stored. The
// current workspace is set on return, while the storing runs on detached.
void OrganisationService::reconcileCurrentOrganisation()
{
    const std::vector<Organisation> visible = organisations();
    const std::optional<QString> stored = m_deps.storedCurrent();
    if (stored) {
        for (const Organisation& o : visible) {
            if (o.uid == *stored) {
                // Done even when the uid is unchanged, because the held copy has to take over the
                // reloaded name and logo.
                makeCurrent(o);
                return;
            }
        }
    }
    if (std::optional<Organisation> oldest = oldestVisible()) {
        makeCurrent(oldest);
        async::detach(storeCurrent(oldest->uid), "storing the current workspace");
        return;
    }
    makeCurrent(std::nullopt, false);
    // Writes only if there is a stored uid to clear.
    if (stored)
        async::detach(storeCurrent(std::nullopt), "clearing the current workspace");
}

// Changes memory and tells analytics; storing the uid is left to the caller. Clearing the current
// workspace tells analytics nothing.
void OrganisationService::makeCurrent(std::optional<Organisation> organisation, bool tellAnalytics)
{
    m_current = std::move(organisation);
    if (m_current && tellAnalytics && m_deps.tellAnalytics)
        m_deps.tellAnalytics(*m_current);
}

Future<void> OrganisationService::storeCurrent(std::optional<QString> uid)
{
    return m_deps.storeCurrent(std::move(uid));
}

// Plain callbacks are called during the walk and their futures dropped. Awaited ones are started
// as tasks and waited for together when wait is set; otherwise they aren't called at all. With a
// plain P and an awaited A, true runs both and false runs just P.
Future<void> OrganisationService::callCallbacks(bool wait)
{
    // A copy: a callback may register or dispose others while the walk runs.
    const std::vector<Entry> entries = m_callbacks;
    std::vector<Future<void>> collected;
    for (const Entry& e : entries) {
        if (!e.awaited) {
            Future<void> ignored = e.callback();
            (void)ignored;
        } else if (wait) {
            collected.push_back(runAsTask(e.callback));
        }
    }
    // The tasks were started during the walk, so they may interleave; one callback can't count on
    // another having finished.
    Future<void> all = async::whenAll(std::move(collected));
    co_await all;
}

void OrganisationService::fireCallbacks()
{
    async::detach(callCallbacks(false), "workspace callbacks");
}

Future<bool> OrganisationService::sync()
{
    Future<bool> pulled = repository().sync();
    const bool changed = co_await pulled;
    Future<bool> done = afterPull(changed, true);
    co_return co_await done;
}

// Reloads after a change or on request, repairs the current workspace in either case, and fires
// callbacks just for a change. They come last so that they find the new lists and the repaired
// workspace.
Future<bool> OrganisationService::afterPull(bool changed, bool alwaysReload)
{
    if (changed || alwaysReload) {
        Future<void> reloaded = refreshData();
        co_await reloaded;
    }
    reconcileCurrentOrganisation();
    if (changed)
        fireCallbacks();
    co_return changed;
}

Future<bool> OrganisationService::syncOrganisations()
{
    Future<bool> pulled = repository().syncOrganisations();
    const bool changed = co_await pulled;
    // Without a change the reload is skipped, unlike in sync, which asks for it regardless.
    Future<bool> done = afterPull(changed);
    co_return co_await done;
}

Future<bool> OrganisationService::syncInvites()
{
    Future<bool> pulled = repository().syncInvites();
    const bool changed = co_await pulled;
    Future<bool> done = afterPull(changed);
    co_return co_await done;
}

// Answers the copy from the list, so outdated fields in the caller's object don't become current.
// A workspace the user is only invited to counts as missing and throws.
Organisation OrganisationService::listed(const Organisation& organisation) const
{
    const std::vector<Organisation> visible = organisations();
    const auto found = std::find_if(visible.begin(), visible.end(),
                                    [&organisation](const Organisation& o) { return o.uid == organisation.uid; });
    if (found == visible.end())
        throw StateError("No element: " + organisation.uid.toStdString() + " is not among the workspaces");
    return *found;
}

Future<void> OrganisationService::setCurrentOrganisation(Organisation organisation)
{
    Future<void> made = makeChosenCurrent(listed(organisation), true);
    co_await made;
}

// Flushes while the old workspace is still current, so a failing flush leaves it current. The new
// uid is stored before the callbacks run, so one that reads it finds the new value.
Future<void> OrganisationService::makeChosenCurrent(Organisation chosen, bool flush)
{
    if (flush && m_current && m_current->uid != chosen.uid) {
        Future<void> flushed = m_deps.flush(m_current->uid);
        co_await flushed;
    }
    makeCurrent(chosen);
    Future<void> stored = storeCurrent(chosen.uid);
    co_await stored;
    Future<void> called = callCallbacks(true);
    co_await called;
}

// The data services are reset last, after the new workspace is current and the awaited callbacks
// have finished.
Future<void> OrganisationService::switchToOrganisation(Organisation organisation)
{
    if (m_current && m_current->uid == organisation.uid)
        co_return;
    Future<void> set = setCurrentOrganisation(std::move(organisation));
    co_await set;
    Future<void> reset = m_deps.resetDataServices();
    co_await reset;
}

Future<bool> OrganisationService::switchToOrganisation(Organisation organisation, std::function<Future<bool>(int)> confirm)
{
    if (m_current && m_current->uid == organisation.uid)
        co_return true;
    // Looked up before the question, so an unlisted workspace fails without the user being asked
    // or something being flushed.
    const Organisation chosen = listed(organisation);
    if (m_current && m_deps.flushConfirming) {
        // Asked before anything changes, so staying leaves the workspace as it was.
        Future<bool> leaving = m_deps.flushConfirming(m_current->uid, std::move(confirm));
        if (!co_await leaving)
            co_return false;
    }
    // The flush is turned off when the confirming port is set, since that has already flushed the
    // workspace being left.
    Future<void> set = makeChosenCurrent(chosen, !m_deps.flushConfirming);
    co_await set;
    Future<void> reset = m_deps.resetDataServices();
    co_await reset;
    co_return true;
}

Future<void> OrganisationService::onInitialize()
{
    std::vector<Future<void>> starts;
    if (m_deps.appService)
        if (lifecycle::Initializer* app = m_deps.appService())
            starts.push_back(app->initialize());
    starts.push_back(repository().initialize());
    Future<void> started = async::whenAll(std::move(starts));
    co_await started;
    Future<void> loaded = refreshData();
    co_await loaded;
    // Invites are pulled before the visible workspaces are counted, because an invite not yet
    // loaded would let its workspace pass as one of the user's own.
    Future<bool> invites = syncInvites();
    co_await invites;
    // With a workspace to show, the full sync runs detached and start-up goes on. With none, there
    // is nothing to choose from until the sync has finished, so it is awaited.
    if (!organisations().empty()) {
        async::detach(sync(), "OrganisationService background sync");
    } else {
        Future<bool> first = sync();
        co_await first;
    }
    const std::vector<Organisation> visible = organisations();
    if (visible.empty())
        co_return;
    std::optional<QString> stored = m_deps.storedCurrent();
    // Hides the member function of the same name: this one answers an iterator into the local
    // list, its end for an unknown uid, and doesn't throw.
    const auto listed = [&visible](const QString& uid) {
        return std::find_if(visible.begin(), visible.end(), [&uid](const Organisation& o) { return o.uid == uid; });
    };
    // A stored uid that isn't visible is cleared and then replaced by the oldest visible
    // workspace, whose uid is stored in turn.
    if (stored && listed(*stored) == visible.end()) {
        stored.reset();
        Future<void> cleared = storeCurrent(std::nullopt);
        co_await cleared;
    }
    if (!stored) {
        stored = oldestVisible()->uid;
        Future<void> chosen = storeCurrent(stored);
        co_await chosen;
    }
    makeCurrent(*listed(*stored));
}

Future<void> OrganisationService::onWipe()
{
    // Memory is emptied before the first await, so nobody reads the former user's workspaces while
    // the tables are being wiped.
    m_organisations.clear();
    m_invites.clear();
    m_current.reset();
    // The workspace notes belong to the user signing out.
    if (m_deps.forgetAiNotes)
        m_deps.forgetAiNotes();
    Future<bool> wiped = repository().wipe();
    co_await wiped;
    // Comes after the wipe has finished, since it resets the repository and gives this instance
    // up.
    reset();
}

void OrganisationService::reset()
{
    // Asks first whether a repository exists, because get() would build one just to reset it.
    if (m_repository.exists())
        m_repository.get().reset();
    // A dropped service may still have operations running on its locks: it is retired, not destroyed.
    m_deps.retire(this);
}

} // namespace pellum::organisation
