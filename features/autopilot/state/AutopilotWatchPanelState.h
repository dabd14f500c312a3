#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/AutopilotEdits.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::autopilot {

//! \brief A chat the watch panel shows on its picked-chats chip.
struct PickedRoom
{
    QString id;
    QString name;
    //! The other member's picture for a direct chat, else the room's; empty for none.
    QString avatarUrl;
    //! The picture's request headers (the homeserver's token), which the avatar sends only
    //! to the homeserver's own origin.
    QVariantMap avatarHeaders;

    bool operator==(const PickedRoom&) const = default;
};

//! \brief The state behind the panel that edits one collection's watch of an agent: which
//! chats it reads, the chats picked or excluded, and whether drafts go in without review.
//!
//! Every edit goes to the owner as a whole new agent, and only when it differs from the
//! agent it was given. Rules and picks wait for the group chats (the chat list is loaded
//! only when they are given) and for the panel to be enabled; the approval needs only the
//! latter. The picked rooms are loaded by their ids, and an answer for ids that are no
//! longer the watch's is dropped.
class AutopilotWatchPanelState : public QObject
{
    Q_OBJECT

public:
    using Rooms = extraction::AutopilotEdits::Rooms;

    struct Ports
    {
        //! The rooms with these ids that the chat list knows.
        std::function<Future<std::map<QString, PickedRoom>>(QSet<QString> ids)> fetchRooms;
        //! The chat picker for \a rule, starting with \a initial; none when dismissed.
        std::function<Future<std::optional<std::vector<PickedRoom>>>(extraction::ExtractionWatchRule rule,
                                                                    std::vector<PickedRoom> initial)>
            pickChats;
        //! Receives each changed agent.
        std::function<void(extraction::ExtractionAgent agent)> changed;
        extraction::WallClock now;
    };

    //! What the owner gives on each redraw.
    struct Inputs
    {
        extraction::ExtractionAgent agent;
        QString collection;
        //! None while the owner has not loaded them.
        std::optional<Rooms> groups;
        Rooms direct;
        bool enabled = true;
    };

    //! ArgumentError naming every port that is unset.
    AutopilotWatchPanelState(Ports ports, Inputs inputs, QObject* parent = nullptr);

    //! New inputs from the owner; loads the picked rooms when the watch's ids changed.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    //! The collection's watch in the agent; null when it has none.
    const extraction::ExtractionWatch* watch() const;
    //! Not enabled, or the group chats not given: rules and picks do nothing.
    bool busy() const { return !m_inputs.enabled || !m_inputs.groups; }
    //! The picked or excluded rooms that were found, in the watch's order.
    std::vector<PickedRoom> pickedRooms() const;

    //! `all`, `groups` or `individuals`; the picker for `selected` and `except`.
    Future<void> chooseRule(extraction::ExtractionWatchRule rule);
    //! The picker for \a rule, starting from the watch's rooms when the rule is its own.
    Future<void> pickChats(extraction::ExtractionWatchRule rule);
    void chooseApproval(bool automatic);

signals:
    void pickedRoomsChanged();

private:
    void loadPicked();
    Future<void> fetchPicked(QString key, QSet<QString> ids);
    void offer(const extraction::ExtractionAgent& agent);

    Ports m_ports;
    Inputs m_inputs;
    std::map<QString, PickedRoom> m_picked;
    //! The ids of the last load, joined with ",".
    QString m_loadedKey;
    bool m_loaded = false;
};

} // namespace pellum::autopilot
