#pragma once

#include "features/assistant/AssistantTranscriptModel.h"
#include "features/assistant/state/AssistantTexts.h"
#include "features/assistant/state/VarnelRoomPickerState.h"
#include "features/assistant/state/VarnelSetupCards.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pellum::dorvik::varnel {
class CollectionPlan;
class VarnelSetup;
class VarnelSetupStep;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

//! \brief The set-up steps of the transcript: while a step is open, its editable cards
//! (the first set-up card, or each collection's card, the cadence card and the caution of
//! keeping updated); once it is closed, one summary line that opens to its details and the
//! rounds the user wrote; nothing once a later version settled it.
//!
//! Each step met gets a serial number for the life of this state, so its expansion key
//! ("setup:" and the number) never changes with a rebuild and two steps never share
//! one. A change of a shown step or of its set-up asks for one rebuild, however many
//! changes come before it runs.
//!
//! The edits name the step by that key and go straight into its set-up while the step is
//! open and not locked; any other time they change nothing. A plan's entries show the same
//! cards without frame, for which chats and files each planned collection reads; their
//! edits name the plan ("plan:" and its id) and change its set-up while it is proposed. A first set-up step's message
//! counts are read once, with one query over the chats its readers read; the picked chats
//! of a collection's card are read again only when its list of room ids changed, and an
//! older read that lands after a newer one started is dropped.
class AssistantSetupStepsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    //! The open chat picker of a card's chats; null while none is open.
    Q_PROPERTY(pellum::assistant::VarnelRoomPickerState* chatPicker READ chatPicker NOTIFY chatPickerChanged)

public:
    struct Ports
    {
        //! Required.
        std::function<bool(const QString& itemId)> isExpanded;
        //! Required: reads the conversation again.
        std::function<void()> rebuild;
        AssistantTexts texts;
        //! What the picked chats, the message counts and the chat picker read. Unset: no
        //! estimate, picked chats shown by their count only, and no picker opens.
        std::optional<VarnelRoomPickerState::Ports> rooms;
        //! The set-up of plan \a planId while the plan is shown and proposed; null otherwise.
        //! Unset: a plan's cards take no edits.
        std::function<std::shared_ptr<dorvik::varnel::VarnelSetup>(const QString& planId)> editablePlanSetup;
    };

    explicit AssistantSetupStepsState(Ports ports, QObject* parent = nullptr);

    //! The row of \a step: kind "setup", its expansion key as item id and its state "open",
    //! "locked" or "folded"; none when a later version settled it. The row carries no
    //! reply: the transcript renders that.
    std::optional<AssistantRow> rowOf(const std::shared_ptr<dorvik::varnel::VarnelSetupStep>& step);

    //! The expansion key of \a step.
    QString keyOf(const std::shared_ptr<dorvik::varnel::VarnelSetupStep>& step);

    VarnelRoomPickerState* chatPicker() const { return m_picker.data(); }

    //! The set-up of planned collection \a uid on \a plan's entry: kind "setup", the plan's
    //! key, whether it takes edits (the plan is proposed), and the cards of the files it
    //! reads inside ("files") and of the chats it reads ("chats"), each without frame.
    QVariantMap planEntry(const dorvik::varnel::CollectionPlan& plan, const QString& uid,
                          const std::shared_ptr<dorvik::varnel::VarnelSetup>& setup);

    //! Collection \a uid of step \a key keeps updated from new messages, or not.
    Q_INVOKABLE void setKeep(const QString& key, const QString& uid, bool on);
    //! New records of every collection of the step go in by themselves (\a on), or wait.
    Q_INVOKABLE void setAutoAcceptAll(const QString& key, bool on);
    //! Every collection of the step that reads chats goes back \a count messages per chat.
    Q_INVOKABLE void setFirstCatchUp(const QString& key, int count);
    //! A menu chip's item of collection \a uid's card: "auto" (true or false), "rule" (a
    //! rule's name; those that pick chats open the picker) or "catchUp" (a count).
    Q_INVOKABLE void choose(const QString& key, const QString& uid, const QString& chip, const QVariant& value);
    //! Opens the chat picker for collection \a uid's rule \a rule ("selected" or "except"):
    //! its picked chats to start with when the rule is its own, else none.
    Q_INVOKABLE void pickChats(const QString& key, const QString& uid, const QString& rule);
    //! Collection \a uid looks inside voice notes ("audio"), photos ("image") or documents
    //! ("pdf"), or not.
    Q_INVOKABLE void setMedia(const QString& key, const QString& uid, const QString& kind, bool on);
    //! New messages are looked at every \a hours hours (1, 3, 6, 12 or 24).
    Q_INVOKABLE void setCadence(const QString& key, int hours);

signals:
    void chatPickerChanged();

private:
    //! What this state read for one shown step.
    struct Shown
    {
        std::weak_ptr<dorvik::varnel::VarnelSetupStep> step;
        bool counting = false;
        std::optional<std::map<QString, std::int64_t>> counts;
    };
    //! Per card (its key and collection): the room ids of the latest read of its picked
    //! chats, joined with ",", and the chats read.
    using Picked = std::map<std::pair<QString, QString>, std::pair<QString, QVariantList>>;

    void watch(const std::shared_ptr<dorvik::varnel::VarnelSetupStep>& step);
    void changedLater();
    //! The set-up of the step or plan \a key while it takes edits; null otherwise.
    std::shared_ptr<dorvik::varnel::VarnelSetup> editable(const QString& key) const;
    void count(quint64 serial, const dorvik::varnel::VarnelSetup& setup);
    QVariantList pickedOf(const QString& key, const dorvik::varnel::VarnelSetup& setup, const QString& uid);
    void openPicker(const QString& key, const QString& uid, extraction::ExtractionWatchRule rule,
                    std::vector<chat::ChatRoom> initial);

    Ports m_ports;
    VarnelSetupCards m_cards;
    std::map<std::weak_ptr<dorvik::varnel::VarnelSetupStep>, quint64,
             std::owner_less<std::weak_ptr<dorvik::varnel::VarnelSetupStep>>>
        m_serials;
    std::map<quint64, Shown> m_shown;
    Picked m_picked;
    quint64 m_next = 1;
    bool m_rebuildAsked = false;
    QPointer<VarnelRoomPickerState> m_picker;
};

} // namespace pellum::assistant
