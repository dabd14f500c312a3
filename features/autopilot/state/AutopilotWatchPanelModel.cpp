/*
 * Puts a watch panel state behind properties and calls that QML can use. The first inputs create
 * the state and wire its ports to the host; later inputs only replace what it works on. The
 * getters read through to the state and give empty or false values while there is none. A choice
 * by the user goes into the state, and an edited agent comes out through the callback given at
 * construction, whose owner is expected to send new inputs.
 */
#include "features/autopilot/state/AutopilotWatchPanelModel.h"

#include "core/async/Async.h"
#include "features/autopilot/picker/ChatScopePicker.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotChoices.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "services/extraction/models/ExtractionAgentEnums.h"

#include <QtCore/QVariantMap>

namespace pellum::autopilot {

using extraction::ExtractionWatchRule;

AutopilotWatchPanelModel::AutopilotWatchPanelModel(AutopilotHost& host,
                                                   std::function<void(extraction::ExtractionAgent)> changed,
                                                   QObject* parent)
    : QObject(parent), m_host(&host), m_changed(std::move(changed))
{
}

AutopilotWatchPanelModel::~AutopilotWatchPanelModel() = default;

void AutopilotWatchPanelModel::setInputs(AutopilotWatchPanelState::Inputs inputs)
{
    // The state is kept across inputs, so its ports and the connection below are set up just once.
    if (m_state) {
        m_state->setInputs(std::move(inputs));
        emit changed();
        return;
    }
    AutopilotWatchPanelState::Ports ports;
    QPointer<AutopilotHost> host = m_host;
    // Holds the host weakly; with no host or no port the lookup ends at once with no rooms, so the
    // caller has no special case to handle.
    ports.fetchRooms = [host](QSet<QString> ids) -> Future<std::map<QString, PickedRoom>> {
        if (!host || !host->ports().fetchRooms)
            return Future<std::map<QString, PickedRoom>>::ready({});
        return host->ports().fetchRooms(std::move(ids));
    };
    // A picker supplied by the host goes first, and the model's own is the fallback. Capturing
    // this is possible because the model owns the state that keeps the port.
    ports.pickChats = [this, host](ExtractionWatchRule rule, std::vector<PickedRoom> initial)
        -> Future<std::optional<std::vector<PickedRoom>>> {
        if (host && host->ports().pickChats)
            return host->ports().pickChats(rule, std::move(initial));
        return openPicker(rule, std::move(initial));
    };
    // In the set-up this callback stages the agent, which calls setInputs() again, so an edit
    // returns through the first branch above.
    ports.changed = [this](extraction::ExtractionAgent agent) {
        if (m_changed)
            m_changed(std::move(agent));
    };
    ports.now = extraction::systemWallClock();
    m_state = std::make_unique<AutopilotWatchPanelState>(std::move(ports), std::move(inputs));
    // The picked rooms can change without new inputs, so the state's own signal has to be passed
    // on too.
    connect(m_state.get(), &AutopilotWatchPanelState::pickedRoomsChanged, this, &AutopilotWatchPanelModel::changed);
    emit changed();
}

bool AutopilotWatchPanelModel::hasWatch() const
{
    // The getters that use the watch test this first, as watch() may be null even when the state
    // exists.
    return m_state && m_state->watch();
}

QString AutopilotWatchPanelModel::rule() const
{
    return hasWatch() ? extraction::value(m_state->watch()->rule()) : QString();
}

QString AutopilotWatchPanelModel::ruleLabel() const
{
    return hasWatch() && m_host ? m_host->choices().rule(m_state->watch()->rule()) : QString();
}

bool AutopilotWatchPanelModel::picksChats() const
{
    return hasWatch() && picksRooms(m_state->watch()->rule());
}

QString AutopilotWatchPanelModel::picksLabel() const
{
    return picksChats() && m_host ? m_host->choices().picks(*m_state->watch()) : QString();
}

QVariantList AutopilotWatchPanelModel::pickedRooms() const
{
    QVariantList out;
    if (!m_state)
        return out;
    for (const PickedRoom& room : m_state->pickedRooms())
        out.push_back(QVariantMap{{QStringLiteral("id"), room.id},
                                  {QStringLiteral("name"), room.name},
                                  {QStringLiteral("avatarUrl"), room.avatarUrl},
                                  {QStringLiteral("avatarHeaders"), room.avatarHeaders}});
    return out;
}

bool AutopilotWatchPanelModel::autoAccept() const
{
    return hasWatch() && m_state->watch()->autoAccept();
}

QVariantList AutopilotWatchPanelModel::rules() const
{
    QVariantList out;
    if (!m_host)
        return out;
    const AutopilotChoices choices = m_host->choices();
    const bool picks = canPick();
    for (const ExtractionWatchRule rule : extraction::kAllExtractionWatchRules) {
        // Rules that need picked chats are left out when no picker can be opened, so the list
        // offers no choice that would lead nowhere.
        if (picksRooms(rule) && !picks)
            continue;
        out.push_back(QVariantMap{{QStringLiteral("value"), extraction::value(rule)},
                                  {QStringLiteral("label"), choices.rule(rule)}});
    }
    return out;
}

bool AutopilotWatchPanelModel::canPick() const
{
    if (!m_host)
        return false;
    const AutopilotPagePorts& ports = m_host->ports();
    // The model's own picker needs both the room ids and the room lookup; with just one of them
    // and no host picker the answer is false.
    return bool(ports.pickChats) || (ports.chatRoomIds && ports.fetchRooms);
}

Future<std::optional<std::vector<PickedRoom>>> AutopilotWatchPanelModel::openPicker(ExtractionWatchRule rule,
                                                                                   std::vector<PickedRoom> initial)
{
    // Ends at once with no value, not with an empty list, which would read as a choice of no
    // chats.
    if (!m_host || !canPick())
        return Future<std::optional<std::vector<PickedRoom>>>::ready(std::nullopt);
    const AutopilotChoices choices = m_host->choices();
    ChatScopePickerPorts ports;
    ports.roomIds = m_host->ports().chatRoomIds;
    ports.fetchRooms = m_host->ports().fetchRooms;
    // The choices are captured by value, because the picker calls this long after the local has
    // gone.
    ports.confirmLabel = [choices, rule](int count) { return choices.pickerConfirm(rule, count); };
    auto* picker = new ChatScopePicker(std::move(ports), choices.pickerTitle(rule), std::move(initial), this);
    // Connected before start(), so a picker that finishes right away is still cleaned up.
    // deleteLater waits for the event loop, which keeps the picker alive for result() below. As a
    // child of the model it also goes when the model does.
    connect(picker, &ChatScopePicker::finished, picker, &QObject::deleteLater);
    picker->start();
    emit pickerOpened(picker);
    return picker->result();
}

void AutopilotWatchPanelModel::chooseRule(const QString& name)
{
    if (!m_state)
        return;
    const ExtractionWatchRule rule = extraction::watchRuleFromValue(name);
    // A rule that reads picked chats goes through the picker, the others apply directly. Nobody
    // waits for the outcome here; an edit shows up through the changed port.
    async::detach(picksRooms(rule) ? m_state->pickChats(rule) : m_state->chooseRule(rule), "choosing a watch's chats");
}

void AutopilotWatchPanelModel::pickAgain()
{
    // Opens the picker for the rule already set; without a watch there is no rule to pick for, and
    // nothing happens.
    if (m_state && m_state->watch())
        async::detach(m_state->pickChats(m_state->watch()->rule()), "picking a watch's chats");
}

void AutopilotWatchPanelModel::chooseApproval(bool automatic)
{
    if (m_state)
        m_state->chooseApproval(automatic);
}

} // namespace pellum::autopilot
