#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/VarnelAttachedCards.h"
#include "features/assistant/state/VarnelContextRow.h"
#include "features/assistant/state/VarnelSuggestionChipsState.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/varnel/VarnelPage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {
class VarnelController;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

class AssistantActivityState;
class AssistantPlanCardsState;
class AssistantQuestionState;
class AssistantSetupState;
class AssistantTranscriptState;

//! \brief What the assistant view draws and sends, over the program's one assistant
//! controller: the input with its attachments, the send-error bar and the consent dialog
//! itself, and a state of each card kind the view composes: the transcript rows
//! (`transcript`), the plan and change cards (`planCards`), their set-up steps (`setup`),
//! the footer's activity line (`activity`) and the waiting question card (`question`).
//!
//! Built by the program and given to QML (`appAssistant`). It follows the controller the
//! program holds now (a reset controller is replaced by a fresh one) and has every state
//! read it again on each change the controller signals. The states reach the controller
//! only through the ports `wireStates` gives them.
class AssistantHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the program")
    Q_MOC_INCLUDE("features/assistant/state/AssistantActivityState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantPlanCardsState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantQuestionState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantSetupState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantTranscriptState.h")
    Q_PROPERTY(pellum::assistant::AssistantTranscriptState* transcript READ transcript CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantPlanCardsState* planCards READ planCards CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantSetupState* setup READ setup CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantActivityState* activity READ activity CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantQuestionState* question READ question CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString sendError READ sendError NOTIFY changed)
    Q_PROPERTY(QString inputHint READ inputHint NOTIFY changed)
    //! The input field's text, which the controller keeps.
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY changed)
    //! The cards of the messages attached to the next message, the latest attached first;
    //! a message of a kind the strip shows no card of (a sticker) is left out.
    Q_PROPERTY(QList<pellum::assistant::VarnelAttachedCard> attachedCards READ attachedCards NOTIFY changed)
    //! The context row: the open collection and record, then the open chat and the chats
    //! attached as context.
    Q_PROPERTY(QList<pellum::assistant::VarnelPageChip> contextPages READ contextPages NOTIFY changed)
    Q_PROPERTY(QList<pellum::assistant::VarnelChatChip> contextChats READ contextChats NOTIFY changed)
    //! What the suggestion rows follow; null when the program gave no such ports.
    Q_PROPERTY(pellum::assistant::VarnelSuggestionSource* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(bool consentPending READ consentPending NOTIFY changed)

public:
    struct Ports
    {
        //! Required: the controller the program holds now.
        std::function<dorvik::varnel::VarnelController&()> controller;
        //! A text of the text table; the key without it.
        std::function<QString(const QString& key)> text;
        //! A plural text for \a count; the key without it.
        std::function<QString(const QString& key, qint64 count)> plural;
        //! The chats the chat picker offers, in chat-list order. Unset: none.
        std::function<Future<std::vector<chat::ChatRoom>>()> chats;
        //! The chat session, for avatar pictures. Unset: initials only.
        std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
        //! The open collection page's chips: the collection's name and the record's primary
        //! title (none when there is no such collection). Unset: no page chips.
        std::function<Future<std::optional<VarnelContextPage>>(QString collectionId, std::optional<QString> recordUid)>
            contextPage;
        //! What the suggestion rows follow. Unset (any port): no suggestion rows.
        std::optional<VarnelSuggestionSource::Ports> suggestions;
    };

    explicit AssistantHost(Ports ports, QObject* parent = nullptr);
    ~AssistantHost() override;

    AssistantTranscriptState* transcript() const { return m_transcript; }
    AssistantPlanCardsState* planCards() const { return m_planCards; }
    AssistantSetupState* setup() const { return m_setup; }
    AssistantActivityState* activity() const { return m_activity; }
    AssistantQuestionState* question() const { return m_question; }

    bool running() const { return m_running; }
    bool empty() const { return m_empty; }
    QString sendError() const { return m_sendError; }
    QString inputHint() const { return m_inputHint; }
    QString inputText() const;
    void setInputText(const QString& text);
    QList<VarnelAttachedCard> attachedCards() const { return m_attachedCards; }
    QList<VarnelPageChip> contextPages() const { return m_contextRow.pages; }
    QList<VarnelChatChip> contextChats() const { return m_contextRow.chats; }
    VarnelSuggestionSource* suggestions() const { return m_suggestions; }
    bool consentPending() const { return bool(m_consent); }

    //! The consent dialog's question, asked on the mounted view; none when no view shows.
    Future<std::optional<bool>> askConsent();

    Q_INVOKABLE QString t(const QString& key) const;
    //! Reads the controller's state again (the view calls it when it is shown).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void send(const QString& text);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void newChat();
    //! Takes the message of \a eventId off the next message, and tells `attachedEventRemoved`.
    Q_INVOKABLE void removeAttachedEvent(const QString& eventId);
    //! Takes the chat of \a roomId off the context of the next message.
    Q_INVOKABLE void removeContextChat(const QString& roomId);
    //! Puts \a prompt into the draft (a suggestion's tap); nothing is sent.
    Q_INVOKABLE void fillDraft(const QString& prompt);
    Q_INVOKABLE void answerConsent(bool agreed);
    //! A view is mounted (true) or went away (false).
    Q_INVOKABLE void viewMounted(bool mounted);
    //! The page beside the assistant, from the shell's assistant context ("chat",
    //! "collectionList", "collection" or "" on its own) and location.
    Q_INVOKABLE void setPage(const QString& context, const QString& location);

    //! The open collection screen's scope state registers (and unregisters) itself as the
    //! assistant's view of \a collectionId.
    void attachCollectionView(const QString& collectionId, QObject* scopeState);
    void detachCollectionView(const QString& collectionId, QObject* scopeState);

signals:
    void changed();
    //! A request failed in a way the view reports (an answer handler that raised).
    void failed(const QString& message);
    //! A card's remove took the message of \a eventId off: the chat windows drop it from
    //! their selection.
    void attachedEventRemoved(const QString& eventId);

private:
    dorvik::varnel::VarnelController& controller();
    //! Builds the states of the card kinds and fills their ports: the one place that says
    //! what each state takes of the controller and of the other states.
    void wireStates();
    void rebuild();
    //! Reads the open page's chips again when the page changed.
    void refreshContextPage();
    //! Runs \a work to its end; a failure is logged as \a what and reported through `failed`.
    void runDetached(Future<void> work, const char* what);

    Ports m_ports;
    AssistantTranscriptState* m_transcript = nullptr;
    AssistantPlanCardsState* m_planCards = nullptr;
    AssistantSetupState* m_setup = nullptr;
    AssistantActivityState* m_activity = nullptr;
    AssistantQuestionState* m_question = nullptr;
    QPointer<QObject> m_connected;
    bool m_running = false;
    bool m_empty = true;
    QString m_sendError;
    QString m_inputHint;
    QList<VarnelAttachedCard> m_attachedCards;
    VarnelContextRow m_contextRow;
    VarnelSuggestionSource* m_suggestions = nullptr;
    //! The page whose chips `m_pageChips` holds, and how many reads of them were begun.
    std::optional<dorvik::varnel::VarnelPage> m_chipsPage;
    std::optional<VarnelContextPage> m_pageChips;
    int m_pageReads = 0;
    int m_mountedViews = 0;
    std::shared_ptr<Completer<std::optional<bool>>> m_consent;
    std::optional<dorvik::varnel::VarnelPage> m_page;
    std::map<QObject*, dorvik::varnel::VarnelCollectionViewPtr> m_views;
};

} // namespace pellum::assistant
