/*
 * Links one collection's card to the shared activity, the page's chats and the host's save
 * function. The activity, the page and the card's own setters all end in the changed signal, which
 * first refreshes the watch panel and then lets the view read the properties again. Edits travel
 * the other way: the panel or the switch builds a new agent, and save hands it to the host while
 * the saving flag blocks further input. The agent is read from the activity's ports each time, so
 * the card keeps no settings of its own to fall out of step. Work that waits on a save guards
 * itself against the card or host being destroyed meanwhile.
 */
#include "features/autopilot/state/AutopilotCollectionCardState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/autopilot/state/AutopilotPageState.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "services/extraction/models/AutopilotEdits.h"

#include <QtCore/QSet>

namespace pellum::autopilot {

using extraction::AutopilotEdits;
using extraction::AutopilotSettingUpdate;
using extraction::ExtractionAgent;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;

AutopilotCollectionCardState::AutopilotCollectionCardState(QObject* parent) : QObject(parent)
{
    // Connected first, in the constructor, so the panel is made and up to date before later
    // listeners of the signal read it. refreshPanel must not emit changed itself, or the two would
    // call each other without end.
    connect(this, &AutopilotCollectionCardState::changed, this, &AutopilotCollectionCardState::refreshPanel);
}

void AutopilotCollectionCardState::refreshPanel()
{
    if (!m_host)
        return;
    if (!m_panel) {
        m_panel = new AutopilotWatchPanelModel(
            *m_host,
            [self = QPointer<AutopilotCollectionCardState>(this)](ExtractionAgent next) {
                // Edits count only while the collection is on; one made on a preview is dropped,
                // as its agent was never meant to be saved.
                if (self && self->on())
                    async::detach(self->changeSettings(std::move(next)), "saving a collection's watch");
            },
            this);
    }
    AutopilotEdits::Rooms direct;
    // Stays empty until the page has its group chats, which keeps "not known yet" apart from "no
    // groups".
    std::optional<AutopilotEdits::Rooms> groups;
    if (m_page) {
        direct.assign(m_page->directChats().begin(), m_page->directChats().end());
        if (m_page->groupChats())
            groups = AutopilotEdits::Rooms(m_page->groupChats()->begin(), m_page->groupChats()->end());
    }
    std::optional<ExtractionAgent> agent = m_host->activity().ports().agent();
    if (on() && agent) {
        m_panel->setInputs({*agent, m_collection, groups, direct, settingsEnabled()});
        return;
    }
    if (!agent)
        agent = m_host->agentOrNew();
    if (!agent)
        return;
    // While the collection is off, the panel shows what turning it on would give. The result goes
    // only to the panel, with editing disabled, and unknown groups count as none here.
    const ExtractionAgent preview =
        AutopilotEdits::turnOn(*agent, m_collection, direct, groups.value_or(AutopilotEdits::Rooms{}));
    m_panel->setInputs({preview, m_collection, groups, direct, false});
}

AutopilotCollectionCardState::~AutopilotCollectionCardState()
{
    unlisten();
}

void AutopilotCollectionCardState::setHost(AutopilotHost* host)
{
    if (m_host == host)
        return;
    // Must come before the host is replaced, because the listener id belongs to the old host's
    // activity.
    unlisten();
    m_host = host;
    listen();
    emit hostChanged();
    emit changed();
}

void AutopilotCollectionCardState::setCollection(const QString& uid)
{
    if (m_collection == uid)
        return;
    m_collection = uid;
    emit changed();
}

void AutopilotCollectionCardState::listen()
{
    if (!m_host)
        return;
    m_listener = m_host->activity().listen([self = QPointer<AutopilotCollectionCardState>(this)] {
        if (self)
            emit self->changed();
    });
}

void AutopilotCollectionCardState::unlisten()
{
    // The host pointer clears itself when the host is destroyed, and then there is nothing left to
    // unregister from. An id of 0 means not listening.
    if (m_host && m_listener)
        m_host->activity().unlisten(m_listener);
    m_listener = 0;
}

const ExtractionWatch* AutopilotCollectionCardState::watch() const
{
    if (!m_host || !m_host->activity().isOn(m_collection))
        return nullptr;
    // The copy is kept in a member so that the returned pointer has something to point into. on(),
    // switchEnabled() and settingsEnabled() come through here as well, so calling one of them can
    // end a pointer obtained earlier.
    m_shownAgent = m_host->activity().ports().agent();
    return m_shownAgent ? m_shownAgent->watchFor(m_collection) : nullptr;
}

bool AutopilotCollectionCardState::on() const
{
    return watch() != nullptr;
}

bool AutopilotCollectionCardState::switchEnabled() const
{
    if (!m_host || m_saving)
        return false;
    // Each direction has its own need: turning off saves directly, turning on needs a view that
    // can open the set-up.
    return on() ? bool(m_host->ports().saveAgent) : m_canSetUp;
}

QString AutopilotCollectionCardState::name() const
{
    return m_host ? m_host->collectionName(m_collection) : m_collection;
}

void AutopilotCollectionCardState::setPage(AutopilotPageState* page)
{
    if (m_page == page)
        return;
    // Without this the old page would go on triggering changes on this card.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (m_page)
        connect(m_page, &AutopilotPageState::changed, this, &AutopilotCollectionCardState::changed);
    emit changed();
}

bool AutopilotCollectionCardState::settingsEnabled() const
{
    return on() && !m_saving && m_page && m_page->chatsLoaded() && m_host && bool(m_host->ports().saveAgent);
}

void AutopilotCollectionCardState::toggle(bool turnOn)
{
    if (!switchEnabled())
        return;
    if (turnOn)
        openSetUp();
    else
        async::detach(switchOff(), "switching the autopilot off for a collection");
}

void AutopilotCollectionCardState::openSetUp()
{
    if (m_canSetUp && !m_saving)
        emit setUpRequested();
}

Future<std::optional<ExtractionAgent>> AutopilotCollectionCardState::switchOff()
{
    if (!m_host)
        co_return std::nullopt;
    const std::optional<ExtractionAgent> agent = m_host->activity().ports().agent();
    if (!agent)
        co_return std::nullopt;
    // Copied before the save, while the watch is still on; watch() gives null once the collection
    // is off.
    std::optional<utils::Instant> addedAt;
    if (const ExtractionWatch* shown = watch())
        addedAt = shown->addedAt();
    QSet<QString> existing;
    for (const QString& uid : m_host->activity().ports().collections())
        existing.insert(uid);
    // The card may show another collection, or be gone, when the save ends, so the code after the
    // wait uses only these locals.
    const QString collection = m_collection;
    QPointer<AutopilotHost> host = m_host;
    Future<std::optional<ExtractionAgent>> saving = save(AutopilotEdits::turnOff(*agent, collection, existing));
    std::optional<ExtractionAgent> saved = co_await saving;
    // Reported only after a successful save; a failed one leaves the result empty.
    if (saved && host && host->ports().switchedOff)
        host->ports().switchedOff(collection, addedAt);
    co_return saved;
}

Future<std::optional<ExtractionAgent>> AutopilotCollectionCardState::changeSettings(ExtractionAgent next)
{
    if (!m_host)
        co_return std::nullopt;
    const std::optional<ExtractionAgent> current = m_host->activity().ports().agent();
    const ExtractionWatch* before = current ? current->watchFor(m_collection) : nullptr;
    // The comparison has to precede the save, which moves the new agent away. The old watch points
    // into the local copy of the current agent.
    if (std::optional<AutopilotSettingUpdate> update = settingChange(m_collection, before, next.watchFor(m_collection));
        update && m_host->ports().settingChanged)
        m_host->ports().settingChanged(*update);
    Future<std::optional<ExtractionAgent>> saving = save(std::move(next));
    co_return co_await saving;
}

std::optional<AutopilotSettingUpdate> AutopilotCollectionCardState::settingChange(const QString& collection,
                                                                                  const ExtractionWatch* before,
                                                                                  const ExtractionWatch* after)
{
    auto update = [&](QString setting, QVariant from, QVariant to) {
        return AutopilotSettingUpdate{QStringLiteral("settings"), collection, std::move(setting), std::move(from),
                                      std::move(to)};
    };
    // A missing watch gives an invalid variant, which differs from any real value. A watch present
    // on one side only is therefore reported as an approval change with one end empty.
    const auto flag = [](const ExtractionWatch* w) { return w ? QVariant(w->autoAccept()) : QVariant(); };
    const auto rule = [](const ExtractionWatch* w) { return w ? QVariant(extraction::value(w->rule())) : QVariant(); };
    const auto picks = [](const ExtractionWatch* w) { return w ? QVariant(int(w->roomIds().size())) : QVariant(); };
    if (flag(before) != flag(after))
        return update(QStringLiteral("auto_approval"), flag(before), flag(after));
    if (rule(before) != rule(after))
        return update(QStringLiteral("chats_rule"), rule(before), rule(after));
    // The rules are equal by this point, so looking at the old one is enough. Only counts are
    // compared: going from 3 picks to 5 is reported, swapping one chat for another is not.
    const bool picking = before
                         && (before->rule() == ExtractionWatchRule::selected || before->rule() == ExtractionWatchRule::except);
    if (picking && picks(before) != picks(after))
        return update(QStringLiteral("picked_chats"), picks(before), picks(after));
    if (before && after && before->catchUp() != after->catchUp())
        return update(QStringLiteral("catch_up"), before->catchUp(), after->catchUp());
    return std::nullopt;
}

Future<std::optional<ExtractionAgent>> AutopilotCollectionCardState::save(ExtractionAgent agent)
{
    if (!m_host || !m_host->ports().saveAgent)
        co_return std::nullopt;
    // Set before the wait so that the switch and the settings are already disabled while the save
    // runs.
    setSaving(true);
    QPointer<AutopilotCollectionCardState> self(this);
    QPointer<AutopilotHost> host = m_host;
    std::optional<ExtractionAgent> saved;
    try {
        Future<ExtractionAgent> saving = m_host->ports().saveAgent(std::move(agent));
        saved = co_await saving;
    } catch (...) {
        // The error stops here and callers see an empty result. The host also learns whether the
        // card still exists.
        if (host)
            host->saveFailed(std::current_exception(), bool(self));
    }
    // Runs after success and failure alike, otherwise the card would stay disabled. Past the wait
    // the card is reached only through the guarded pointer.
    if (self)
        self->setSaving(false);
    co_return saved;
}

void AutopilotCollectionCardState::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    // Also refreshes the panel, whose editing state depends on the flag.
    emit changed();
}

} // namespace pellum::autopilot
