#pragma once

#include "features/autopilot/state/AutopilotWatchPanelState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pellum::autopilot {

class AutopilotHost;
class ChatScopePicker;

//! \brief What the watch panel view shows of one collection's watch, and its actions, over
//! the panel's state; made by the panel's owner, which gives it new inputs on each change
//! and receives each changed agent.
//!
//! The picked rooms come from the host. Picking chats opens a `ChatScopePicker` over the
//! host's chat list, which the view shows when `pickerOpened` tells it (or the host's own
//! picker when it has one); without either the rules that pick chats are not offered.
class AutopilotWatchPanelModel : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/picker/ChatScopePicker.h")
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel's owner")
    Q_PROPERTY(bool hasWatch READ hasWatch NOTIFY changed)
    //! The rule's wire name ("all", "groups", "individuals", "selected", "except").
    Q_PROPERTY(QString rule READ rule NOTIFY changed)
    Q_PROPERTY(QString ruleLabel READ ruleLabel NOTIFY changed)
    Q_PROPERTY(bool picksChats READ picksChats NOTIFY changed)
    Q_PROPERTY(QString picksLabel READ picksLabel NOTIFY changed)
    //! Each picked room as {id, name, avatarUrl}, in the watch's order.
    Q_PROPERTY(QVariantList pickedRooms READ pickedRooms NOTIFY changed)
    Q_PROPERTY(bool autoAccept READ autoAccept NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    //! Not enabled, or the group chats not loaded: the rule menu and the chip do nothing.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    //! The rules the menu offers, each {value, label}.
    Q_PROPERTY(QVariantList rules READ rules NOTIFY changed)

public:
    AutopilotWatchPanelModel(AutopilotHost& host, std::function<void(extraction::ExtractionAgent)> changed,
                             QObject* parent = nullptr);
    ~AutopilotWatchPanelModel() override;

    void setInputs(AutopilotWatchPanelState::Inputs inputs);
    //! Null before the first inputs.
    const AutopilotWatchPanelState* state() const { return m_state.get(); }

    bool hasWatch() const;
    QString rule() const;
    QString ruleLabel() const;
    bool picksChats() const;
    QString picksLabel() const;
    QVariantList pickedRooms() const;
    bool autoAccept() const;
    bool enabled() const { return m_state && m_state->inputs().enabled; }
    bool busy() const { return !m_state || m_state->busy(); }
    QVariantList rules() const;

    //! A rule of the menu: the picker for the rules that pick chats, else the rule itself.
    Q_INVOKABLE void chooseRule(const QString& rule);
    //! The picker for the watch's own rule, from the chip.
    Q_INVOKABLE void pickAgain();
    Q_INVOKABLE void chooseApproval(bool automatic);

signals:
    void changed();
    //! A picker waits to be shown; it answers the watch once confirmed or dismissed.
    void pickerOpened(pellum::autopilot::ChatScopePicker* picker);

private:
    bool canPick() const;
    Future<std::optional<std::vector<PickedRoom>>> openPicker(extraction::ExtractionWatchRule rule,
                                                              std::vector<PickedRoom> initial);

    QPointer<AutopilotHost> m_host;
    std::function<void(extraction::ExtractionAgent)> m_changed;
    std::unique_ptr<AutopilotWatchPanelState> m_state;
};

} // namespace pellum::autopilot
