#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/AssistantTexts.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/varnel/models/VarnelChatScope.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {
class VarnelScopeAsk;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

//! \brief The question card the conversation waits on, in its forms (an action or choice
//! card, the asks one after another, the chat scope card), with its draft, the chat picker
//! of an option that picks chats, and what each tap answers.
class AssistantQuestionState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(QVariantMap picker READ picker NOTIFY changed)

public:
    struct Ports
    {
        //! Required: the question of the card waiting now; null without one.
        std::function<dorvik::varnel::VarnelQuestion*()> question;
        //! Required: answers the waiting card.
        std::function<Future<void>(dorvik::varnel::VarnelReply reply)> answer;
        //! Required: runs \a work to its end, reports its failure as \a what, then ends the
        //! card's sending (`endSending`) and reads everything again.
        std::function<void(Future<void> work, const char* what)> run;
        //! The chats the chat picker offers, in chat-list order. Unset: none.
        std::function<Future<std::vector<chat::ChatRoom>>()> chats;
        AssistantTexts texts;
    };

    explicit AssistantQuestionState(Ports ports, QObject* parent = nullptr);

    //! The waiting card: {"kind": "ask", "scope", "action" or "choice", "title", the
    //! options, the draft of the current ask, "sending" (every control inert), "busy" (a
    //! reply other than a skip is on its way: the primary pill spins), "pressed" (the
    //! decision row whose answer is on its way, else -1), ...}; empty without one.
    QVariantMap card() const { return m_card; }
    //! The chat picker of an option that picks chats: {"open", "loading", "rooms": [{"id",
    //! "name", "picked"}], "canFinish"}; not open without one.
    QVariantMap picker() const { return m_pickerView; }
    //! The input's hint the waiting question gives, if any.
    std::optional<QString> inputHint() const { return m_inputHint; }

    Q_INVOKABLE QString t(const QString& key) const { return m_ports.texts.t(key); }
    //! A tap on an option of an action card, or the choice card's next with \a index.
    Q_INVOKABLE void pick(int index);
    //! The choice card's chosen row.
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void skip();
    //! Ticks (or on a multi-choice ask toggles) option \a index of the current ask.
    Q_INVOKABLE void tick(int index);
    Q_INVOKABLE void setOwnAnswer(const QString& text);
    Q_INVOKABLE void askNext();
    Q_INVOKABLE void askBack();
    //! Shows ask \a index of an ask card (a tap on its step chip).
    Q_INVOKABLE void goToAsk(int index);
    Q_INVOKABLE void submit();
    //! The chat picker: ticks or unticks a chat, ends with the chats ticked (at least one),
    //! or closes without any.
    Q_INVOKABLE void togglePicked(const QString& roomId);
    Q_INVOKABLE void finishPicker();
    Q_INVOKABLE void cancelPicker();
    //! The scope card: reads from span row \a index (only what's new, the last 7 days, the
    //! last 30 days); the since row goes through `chooseSince` once a day is picked.
    Q_INVOKABLE void chooseSpan(int index);
    //! The scope card: reads from the local midnight of \a day on.
    Q_INVOKABLE void chooseSince(const QDate& day);

    //! An answer the card sent has ended (or other work the host ran): its controls come
    //! back, with the draft as it was.
    void endSending() { m_sending.reset(); }
    //! Reads the waiting question again; the picker closes with its card.
    void refresh();

signals:
    void changed();

private:
    //! The waiting question while its card shows one of its asks; null otherwise.
    dorvik::varnel::VarnelQuestion* questionShowingAnAsk();
    //! Shows the ask \a by places on (or back) of the current one on an ask card.
    void stepAsk(int by);
    //! Sends \a reply; \a pressed is the decision row it answers, if any.
    void send(dorvik::varnel::VarnelReply reply, const char* what, int pressed = -1);
    //! A reply of the waiting question's card is on its way: its controls are inert.
    bool sendingNow() const { return m_sending && m_sending->question == m_ports.question(); }
    //! The scope card's part of the waiting card: its span rows, note and estimate; starts
    //! a count when the selection changed since the last one.
    void scopeCard(QVariantMap& card, const std::shared_ptr<dorvik::varnel::VarnelScopeAsk>& ask);
    //! Opens the chat picker for option \a option of the choice or action card, or of the
    //! current ask (\a forAsk).
    void openPicker(int option, bool forAsk);

    //! The open chat picker: whose option it answers, the chats offered and those ticked.
    struct Picker
    {
        int option = -1;
        bool forAsk = false;
        bool loading = true;
        std::vector<chat::ChatRoom> rooms;
        std::vector<QString> picked;
    };
    //! The latest count of the scope card: for which card and selection, and its result
    //! (none while counting or when it failed).
    struct ScopeCount
    {
        const void* ask = nullptr;
        dorvik::varnel::VarnelChatScopeSelection selection;
        bool counting = false;
        std::optional<dorvik::varnel::VarnelScopeSize> size;
        int generation = 0;
    };

    //! The reply on its way: the question it answers (a new question's card is not
    //! sending; the one sent stays alive while its answer runs), whether it is a skip (no
    //! spinner) and the decision row it answers (-1 for none).
    struct Sending
    {
        const void* question = nullptr;
        bool skip = false;
        int pressed = -1;
    };

    Ports m_ports;
    QVariantMap m_card;
    std::optional<QString> m_inputHint;
    std::optional<Sending> m_sending;
    std::optional<Picker> m_picker;
    ScopeCount m_scopeCount;
    QVariantMap m_pickerView;
};

} // namespace pellum::assistant
