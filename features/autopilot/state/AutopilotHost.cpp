/*
 * Stands between the autopilot's views and the rest of the program: questions about state go to
 * the activity, actions and lookups to the ports given at construction. Texts come from the
 * activity's ports, with fallbacks where an optional port is unset or a name is empty. Errors from
 * saving meet in saveFailed(), and the chats and the agent that the settings work on come from
 * visibleRooms() and agentOrNew().
 */
#include "features/autopilot/state/AutopilotHost.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/ui/BuddyItem.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotChoices.h"
#include "features/autopilot/state/AutopilotDetailsState.h"

#include "core/logging/LogText.h"

#include <QtCore/QLoggingCategory>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAutopilot)

namespace pellum::autopilot {

namespace {

// Ports listed here can be called without a test. One left out, such as saveAgent, newAgent or
// showError, needs a test before each call; a port moved out of the list needs its callers changed
// too.
void checkPorts(const AutopilotPagePorts& p)
{
    requirePorts("AutopilotHost", {
        {"visibleRooms", bool(p.visibleRooms)}, {"initializeExtraction", bool(p.initializeExtraction)},
        {"syncExtraction", bool(p.syncExtraction)}, {"syncCollections", bool(p.syncCollections)},
        {"wake", bool(p.wake)}, {"runNow", bool(p.runNow)}, {"unreviewedCounts", bool(p.unreviewedCounts)},
        {"watchUnreviewed", bool(p.watchUnreviewed)}, {"setListener", bool(p.setListener)},
        {"removeListener", bool(p.removeListener)}, {"confirm", bool(p.confirm)}, {"tabViewed", bool(p.tabViewed)},
    });
}

} // namespace

// The comma runs the check on the ports before they are moved; the other way round it would look
// at emptied functions.
AutopilotHost::AutopilotHost(AutopilotActivity& activity, AutopilotPagePorts ports, QObject* parent)
    : QObject(parent), m_activity(activity), m_ports((checkPorts(ports), std::move(ports)))
{
}

QString AutopilotHost::t(const QString& key, const QString& arg) const
{
    // An empty argument is taken as no argument, so the text gets an empty list rather than a
    // blank to fill in.
    return m_activity.ports().text(key, arg.isEmpty() ? QStringList{} : QStringList{arg});
}

QString AutopilotHost::plural(const QString& key, int count) const
{
    return m_activity.ports().plural(key, count);
}

bool AutopilotHost::running() const
{
    return m_activity.isRunning();
}

double AutopilotHost::currentProgress() const
{
    if (!m_activity.isRunning())
        return 0;
    const extraction::ExtractionRunPtr run = m_activity.currentRun();
    // Idle and unknown both give 0 here, whereas AutopilotDetailsState::progress() answers -1 for
    // them.
    return m_activity.progressOf(run.get()).value_or(0);
}

int AutopilotHost::buddyMood(const QString& collectionUid, bool showOn) const
{
    // An empty uid asks about the autopilot as a whole, here and in the test for being on.
    const bool busy = collectionUid.isEmpty() ? m_activity.isRunning() : m_activity.isRunningFor(collectionUid);
    if (busy)
        return ui::BuddyItem::Autopilot;
    // Work in progress has already won above, whatever showOn says; showOn false merely makes a
    // collection that is on look like one that is off.
    const bool on = showOn && (collectionUid.isEmpty() ? m_activity.isAnyOn() : m_activity.isOn(collectionUid));
    return on ? ui::BuddyItem::AutopilotStatic : ui::BuddyItem::Static;
}

QPointF AutopilotHost::detailsPlace(const QRectF& anchor, double width, bool rightToLeft) const
{
    return AutopilotDetailsState::place(anchor, width, rightToLeft);
}

void AutopilotHost::detailsOpened(const QString& surface) const
{
    if (m_ports.detailsOpened)
        m_ports.detailsOpened(surface, m_activity.stateName());
}

void AutopilotHost::scrollTo(const QString& collectionUid)
{
    // Stored before the signal, so that whoever handles it finds the new target.
    m_pendingScroll = collectionUid;
    emit scrollRequested();
}

QString AutopilotHost::collectionName(const QString& collectionUid) const
{
    if (!m_ports.collectionName)
        return collectionUid;
    const QString name = m_ports.collectionName(collectionUid);
    // The uid stands in for a missing name, so a label does not turn out blank.
    return name.isEmpty() ? collectionUid : name;
}

AutopilotChoices AutopilotHost::choices() const
{
    const AutopilotActivityPorts& ports = m_activity.ports();
    return AutopilotChoices({ports.text, ports.plural});
}

QVariantList AutopilotHost::cadenceMenu() const
{
    return choices().cadenceMenu();
}

QVariantList AutopilotHost::catchUpMenu() const
{
    return choices().catchUpMenu();
}

QString AutopilotHost::cadenceText(int hours) const
{
    return plural(QStringLiteral("settings.ai_autopilot.cadence_hours"), hours);
}

QString AutopilotHost::catchUpText(int count) const
{
    return choices().catchUp(count);
}

void AutopilotHost::saveFailed(std::exception_ptr error, bool show) const
{
    // The log line is written in any case; show decides about the message alone.
    qCWarning(lcAutopilot).noquote() << logging::text("AI AUTOPILOT: saving settings failed", error);
    if (show && m_ports.showError)
        m_ports.showError(t(QStringLiteral("settings.ai_autopilot.save_failed")));
}

Future<AutopilotRooms> AutopilotHost::visibleRooms() const
{
    // Both lists are asked for before either is awaited, so the two loads can overlap. If one
    // fails, the exception leaves here and the caller gets neither list.
    Future<std::vector<QString>> groups = m_ports.visibleRooms(false);
    Future<std::vector<QString>> direct = m_ports.visibleRooms(true);
    AutopilotRooms rooms;
    rooms.groups = co_await groups;
    rooms.direct = co_await direct;
    co_return rooms;
}

std::optional<extraction::ExtractionAgent> AutopilotHost::agentOrNew() const
{
    std::optional<extraction::ExtractionAgent> agent = m_activity.ports().agent();
    // The new agent is handed out without being stored: it lasts only if the caller saves it, and
    // until then each call asks the port again. The result is empty when there is neither an agent
    // nor a port to make one.
    if (!agent && m_ports.newAgent)
        agent = m_ports.newAgent();
    return agent;
}

} // namespace pellum::autopilot
