#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/ExtractionRunCardState.h"
#include "features/assistant/state/VarnelFillFinishedState.h"
#include "features/assistant/state/VarnelAttachedCards.h"
#include "features/assistant/state/CollectionReviewCardsState.h"
#include "features/assistant/state/VarnelContextRow.h"
#include "features/assistant/state/VarnelDraftsState.h"
#include "features/assistant/state/VarnelFillViewsState.h"
#include "features/assistant/state/VarnelRoomPickerState.h"
#include "features/assistant/state/VarnelSuggestionChipsState.h"
#include "features/assistant/state/VarnelTurnDrafts.h"
#include "services/chat/models/ChatRoom.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/varnel/VarnelPage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {
class VarnelController;
struct VarnelShareFile;
} // namespace pellum::dorvik::varnel

namespace pellum::files {
class RemoteFile;
} // namespace pellum::files

namespace pellum::extraction {
class ExtractionRun;
} // namespace pellum::extraction

namespace pellum::collection {
struct CollectionEnvironment;
class FileOpening;
} // namespace pellum::collection

namespace pellum::chatui {
class ShareToChatReports;
} // namespace pellum::chatui

namespace pellum::assistant {

class VarnelAppLinks;
class VarnelDetailState;
struct VarnelResultOpened;
class AssistantActivityState;
class AssistantPlanCardsState;
class AssistantQuestionState;
class AssistantSuggestionsState;
class AssistantAnswerRatingState;
class AssistantSetupStepsState;
class AssistantTranscriptState;
class RecordSendState;

//! \brief What the assistant view draws and sends, over the program's one assistant
//! controller: the input with its attachments, the send-error bar and the consent dialog
//! itself, and a state of each card kind the view composes: the transcript rows
//! (`transcript`), the plan and change cards (`planCards`), the set-up steps and the plans'
//! set-ups (`setupSteps`), the footer's activity line (`activity`), the waiting question card (`question`) and the
//! next steps suggested under the latest reply (`nextSteps`) with the last answer's rating
//! (`answerRating`).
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
    Q_MOC_INCLUDE("features/assistant/state/AssistantSuggestionsState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantAnswerRatingState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantSetupStepsState.h")
    Q_MOC_INCLUDE("features/assistant/state/RecordSendState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantTranscriptState.h")
    Q_MOC_INCLUDE("features/assistant/state/VarnelDetailState.h")
    Q_PROPERTY(pellum::assistant::AssistantTranscriptState* transcript READ transcript CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantPlanCardsState* planCards READ planCards CONSTANT)
    //! The transcript's set-up steps, which take the edits of their open cards.
    Q_PROPERTY(pellum::assistant::AssistantSetupStepsState* setupSteps READ setupSteps CONSTANT)
    Q_PROPERTY(pellum::assistant::RecordSendState* recordSend READ recordSend CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantActivityState* activity READ activity CONSTANT)
    Q_PROPERTY(pellum::assistant::VarnelFillProgressState* fillProgress READ fillProgress CONSTANT)
    Q_PROPERTY(pellum::assistant::VarnelFillElsewhereState* fillElsewhere READ fillElsewhere CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantQuestionState* question READ question CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantSuggestionsState* nextSteps READ nextSteps CONSTANT)
    //! The rating of the last answer, under the idle footer.
    Q_PROPERTY(pellum::assistant::AssistantAnswerRatingState* answerRating READ answerRating CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString sendError READ sendError NOTIFY changed)
    Q_PROPERTY(QString inputHint READ inputHint NOTIFY changed)
    //! The input's draft, which the controller keeps: its text and selection.
    Q_PROPERTY(QString draftText READ draftText NOTIFY draftChanged)
    Q_PROPERTY(int draftSelectionStart READ draftSelectionStart NOTIFY draftChanged)
    Q_PROPERTY(int draftSelectionEnd READ draftSelectionEnd NOTIFY draftChanged)
    //! The send/stop button: "stop", "stopping" (a stop asked for, disabled), "send" or
    //! "sendDisabled".
    Q_PROPERTY(QString sendButton READ sendButton NOTIFY changed)
    //! The starter suggestions show under the input: a fresh conversation, an empty draft,
    //! no question waiting, no turn running and nothing attached.
    Q_PROPERTY(bool showSuggestions READ showSuggestions NOTIFY changed)
    //! The cards of the messages attached to the next message, the latest attached first;
    //! a message of a kind the strip shows no card of (a sticker) is left out.
    Q_PROPERTY(QList<pellum::assistant::VarnelAttachedCard> attachedCards READ attachedCards NOTIFY changed)
    //! The context row: the open collection and record, then the open chat and the chats
    //! attached as context.
    Q_PROPERTY(QList<pellum::assistant::VarnelPageChip> contextPages READ contextPages NOTIFY changed)
    Q_PROPERTY(QList<pellum::assistant::VarnelChatChip> contextChats READ contextChats NOTIFY changed)
    //! What the suggestion rows follow; null when the program gave no such ports.
    Q_PROPERTY(pellum::assistant::VarnelSuggestionSource* suggestions READ suggestions CONSTANT)
    //! The open context chat picker; null while none is open.
    Q_PROPERTY(pellum::assistant::VarnelRoomPickerState* contextPicker READ contextPicker NOTIFY pickerChanged)
    Q_PROPERTY(bool consentPending READ consentPending NOTIFY changed)
    //! The controller's start: "initial", "active" or "error".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    //! Why the start failed, with keys, tokens and URL query values scrubbed; "" otherwise.
    Q_PROPERTY(QString startError READ startError NOTIFY changed)
    //! The conversation has a message of the user's: the screen shows the transcript.
    Q_PROPERTY(bool hasUserMessages READ hasUserMessages NOTIFY changed)
    //! The conversation's id; "" while the controller is not active.
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY changed)
    //! The user's drafts and pending changes waiting for review, over all collections.
    Q_PROPERTY(int unreviewedDrafts READ unreviewedDrafts NOTIFY unreviewedDraftsChanged)

public:
    struct Ports
    {
        //! Required: the controller the program holds now.
        std::function<dorvik::varnel::VarnelController&()> controller;
        //! A text of the text table; the key without it.
        std::function<QString(const QString& key)> text;
        //! A plural text for \a count; the key without it.
        std::function<QString(const QString& key, qint64 count)> plural;
        //! A plural text with its placeholders filled; unset: `plural`.
        std::function<QString(const QString& key, qint64 count, const QStringList& args)> pluralWith;
        //! The chat session, for avatar pictures. Unset: initials only.
        std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
        //! The open collection page's chips: the collection's name and the record's primary
        //! title (none when there is no such collection). Unset: no page chips.
        std::function<Future<std::optional<VarnelContextPage>>(QString collectionId, std::optional<QString> recordUid)>
            contextPage;
        //! What the suggestion rows follow. Unset (any port): no suggestion rows.
        std::optional<VarnelSuggestionSource::Ports> suggestions;
        //! What the chat pickers search and page through (their texts are the host's).
        //! Unset: no chat picker opens.
        std::optional<VarnelRoomPickerState::Ports> rooms;
        //! Where the assistant's product events say it is shown ("tab", "sidebar", "sheet").
        //! Unset: they do not say.
        std::function<void(const QString& surface)> setSurface;
        //! Calls \a changed with the number of unreviewed drafts now and at each change; the
        //! answer stops it. Unset: the drafts chip stays hidden.
        std::function<std::function<void()>(std::function<void(int total)> changed)> followUnreviewedDrafts;
        //! The extraction run of a uid, for the labels of fill calls. Unset: none is known.
        std::function<std::shared_ptr<const extraction::ExtractionRun>(const QString& uid)> run;
        //! The places "app:" links of answers lead to. Unset: they stay plain text.
        std::shared_ptr<const VarnelAppLinks> appLinks;
        //! Opens an https address outside the program. Unset: web links stay plain text.
        std::function<bool(const QUrl& url)> openWeb;
        //! What results cards write values with. Unset: their rows show titles only.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
        //! Where results cards find their covers' pictures. Unset: the addresses the files
        //! recorded.
        std::shared_ptr<const collection::FileOpening> opening;
        //! A record's stored file as a send to a chat downloads it. Unset: results cards
        //! send nothing.
        std::function<dorvik::varnel::VarnelShareFile(files::RemoteFile file)> shareFile;
        //! With shareFile, required: where sent records are reported and the chat opened with
        //! a record in its composer; and the runs records' sources are told by (unset: none is
        //! known).
        std::shared_ptr<chatui::ShareToChatReports> sendReports;
        std::function<void(const QString& roomId, const QString& text, const QVariantList& files)>
            editInChat;
        collection::AnalyticsRunLookup runs;
        //! Where the screens' opened results are reported ("ai_result_opened"). Unset: not
        //! recorded.
        std::function<void(const VarnelResultOpened& opened)> resultOpened;
        //! The conversation's unreviewed draft records and pending AI changes, for the
        //! drafts the full page opens beside the chat after a turn. Unset (either): none open.
        std::function<Future<std::vector<VarnelTurnDrafts::Draft>>(QString conversation)> conversationDrafts;
        std::function<Future<std::vector<VarnelTurnDrafts::Draft>>(QString conversation)> conversationPendingChanges;
        //! Calls \a started with the conversation and first collection of each fill that
        //! starts (one that has not finished yet); the answer stops it. Unset: fills open
        //! no drafts.
        std::function<std::function<void()>(std::function<void(QString conversationId, QString collectionId)> started)>
            followFillStarts;
        //! What the transcript's run cards read and follow. Any unset: they show only their
        //! summary line.
        ExtractionRunCardState::Ports runCards;
        //! Whether the collection design's own conversation runs, for the footer's mascot.
        //! Unset: never.
        std::function<bool()> designRunning;
        //! This device's fills as their cards read them; the host fills in the conversation,
        //! whether a fill waits to be told, the texts and the shared tickers. Unset: no fill
        //! cards.
        std::optional<VarnelFillViewPorts> fills;
        //! The loaded collection \a uid; none when it is not loaded. Unset: none is.
        std::function<std::optional<collection::Collection>(const QString& uid)> collection;
        //! What the cards of what became of drafts read; the host adds the collections and
        //! the texts. Unset: no such cards.
        std::optional<CollectionReviewCardsState::Ports> reviewCards;
        //! What a conversation's drafts view reads and follows; the host adds the
        //! collections, whether a fill of the conversation runs and the texts. Unset: the
        //! view lists nothing.
        std::optional<VarnelDraftsState::Ports> draftsView;
    };

    explicit AssistantHost(Ports ports, QObject* parent = nullptr);
    ~AssistantHost() override;

    AssistantTranscriptState* transcript() const { return m_transcript; }
    AssistantPlanCardsState* planCards() const { return m_planCards; }
    AssistantSetupStepsState* setupSteps() const { return m_setupSteps; }
    //! Null when the host was given no way to send files.
    RecordSendState* recordSend() const { return m_recordSend; }
    AssistantActivityState* activity() const { return m_activity; }
    //! The card of the conversation's fill under its turn; null without fill ports.
    VarnelFillProgressState* fillProgress() const { return m_fillProgress; }
    //! The fill of another conversation seen from this one; null without fill ports.
    VarnelFillElsewhereState* fillElsewhere() const { return m_fillElsewhere; }
    AssistantQuestionState* question() const { return m_question; }
    AssistantSuggestionsState* nextSteps() const { return m_nextSteps; }
    AssistantAnswerRatingState* answerRating() const { return m_answerRating; }

    bool running() const { return m_running; }
    bool empty() const { return m_empty; }
    QString sendError() const { return m_sendError; }
    QString inputHint() const { return m_inputHint; }
    QString draftText() const;
    int draftSelectionStart() const;
    int draftSelectionEnd() const;
    QString sendButton() const { return m_sendButton; }
    bool showSuggestions() const { return m_showSuggestions; }
    QList<VarnelAttachedCard> attachedCards() const { return m_attachedCards; }
    QList<VarnelPageChip> contextPages() const { return m_contextRow.pages; }
    QList<VarnelChatChip> contextChats() const { return m_contextRow.chats; }
    VarnelSuggestionSource* suggestions() const { return m_suggestions; }
    VarnelRoomPickerState* contextPicker() const { return m_contextPicker; }
    bool consentPending() const { return bool(m_consent); }
    QString status() const { return m_status; }
    QString startError() const { return m_startError; }
    bool hasUserMessages() const { return m_hasUserMessages; }
    QString conversationId() const { return m_conversationId; }
    int unreviewedDrafts() const { return m_unreviewedDrafts; }

    //! The consent dialog's question, asked on the mounted view; none when no view shows.
    Future<std::optional<bool>> askConsent();

    Q_INVOKABLE QString t(const QString& key) const;
    //! The plural text of \a key for \a count; the key without the port.
    Q_INVOKABLE QString plural(const QString& key, int count) const;
    //! Reads the controller's state again (the view calls it when it is shown).
    Q_INVOKABLE void refresh();
    //! Sends \a text, trimmed, unless the assistant cannot take it now (a turn runs, it
    //! failed to start) or there is nothing to send (no text, nothing attached).
    Q_INVOKABLE void send(const QString& text);
    //! The input field's text or selection changed.
    Q_INVOKABLE void setDraft(const QString& text, int selectionStart, int selectionEnd);
    //! Sends the draft; the draft is cleared once the controller has taken it, and stays
    //! when the send is refused (the consent declined, the assistant not ready).
    Q_INVOKABLE void sendDraft();
    //! A key-down in the input (Qt key and modifiers); true when the input used it up.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat, bool composing);
    //! The send/stop button was pressed.
    Q_INVOKABLE void pressSendButton();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void newChat();
    //! Starts the controller, or tries again after a failed start; a start under way is
    //! waited for.
    Q_INVOKABLE void initialize();
    //! A pointer press on the assistant shown as \a surface ("tab", "sidebar", "sheet").
    Q_INVOKABLE void pressedOn(const QString& surface);
    //! Takes the message of \a eventId off the next message, and tells `attachedEventRemoved`.
    Q_INVOKABLE void removeAttachedEvent(const QString& eventId);
    //! Takes the chat of \a roomId off the context of the next message.
    Q_INVOKABLE void removeContextChat(const QString& roomId);
    //! Opens the context chat picker over the current context chats, without message
    //! counts; confirming replaces the context chats with the ticked ones in tick order,
    //! dismissing keeps them. Null without the rooms ports.
    Q_INVOKABLE pellum::assistant::VarnelRoomPickerState* openContextPicker();
    //! Puts \a prompt into the draft (a suggestion's tap); nothing is sent.
    Q_INVOKABLE void fillDraft(const QString& prompt);
    Q_INVOKABLE void answerConsent(bool agreed);
    //! A view is mounted (true) or went away (false).
    Q_INVOKABLE void viewMounted(bool mounted);
    //! The page beside the assistant, from the shell's assistant context ("chat",
    //! "collectionList", "collection" or "" on its own) and location.
    Q_INVOKABLE void setPage(const QString& context, const QString& location);

    //! The detail panes of the screen \a screen, which owns them: they close when the active
    //! conversation changes, and while they live the controller shows a search result the
    //! user is not looking at through them (the last screen made wins until it goes).
    Q_INVOKABLE pellum::assistant::VarnelDetailState* makeDetails(QObject* screen);
    //! The state of a run card, owned by \a card (the card item); null without the run card
    //! ports.
    Q_INVOKABLE pellum::assistant::ExtractionRunCardState* makeRunCard(QObject* card);
    //! The running fill's panel for a drafts view, owned by \a owner; null without fill ports.
    Q_INVOKABLE pellum::assistant::VarnelFillPanelState* makeFillPanel(QObject* owner);
    //! The details of the fill seen from elsewhere as it is now, owned by \a owner; null
    //! without fill ports.
    Q_INVOKABLE pellum::assistant::VarnelFillDetailsState* makeFillDetails(QObject* owner);
    //! The state of a finished fill's card, owned by \a card; null without the run card
    //! ports or the runs.
    Q_INVOKABLE pellum::assistant::VarnelFillFinishedState* makeFillFinished(QObject* card);
    //! The cards of what became of some drafts, owned by \a owner; null without their ports.
    Q_INVOKABLE pellum::assistant::CollectionReviewCardsState* makeReviewCards(QObject* owner);
    //! The groups of a conversation's drafts view, owned by \a owner; null without its ports.
    Q_INVOKABLE pellum::assistant::VarnelDraftsState* makeDraftsView(QObject* owner);

    //! The open collection screen's scope state registers (and unregisters) itself as the
    //! assistant's view of \a collectionId.
    void attachCollectionView(const QString& collectionId, QObject* scopeState);
    void detachCollectionView(const QString& collectionId, QObject* scopeState);

signals:
    //! The user sent a message or answered a question card; the rows it adds come next.
    void userActed();
    void changed();
    //! A request failed in a way the view reports (an answer handler that raised).
    void failed(const QString& message);
    //! A card's remove took the message of \a eventId off: the chat windows drop it from
    //! their selection.
    void attachedEventRemoved(const QString& eventId);
    //! The draft changed other than by the input's own typing (a key, a suggestion, a send).
    void draftChanged();
    void pickerChanged();
    void unreviewedDraftsChanged();

private:
    dorvik::varnel::VarnelController& controller();
    //! The text table as the states read it.
    AssistantTexts hostTexts() const;
    //! Builds the states of the card kinds and fills their ports: the one place that says
    //! what each state takes of the controller and of the other states.
    void wireStates();
    void rebuild();
    //! Sends \a text; \a taken runs once the controller has taken it.
    void sendText(const QString& text, std::function<void()> taken);
    //! Reads the open page's chips again when the page changed.
    void refreshContextPage();
    //! Applies `m_searchOnArrival` to the attached view of its collection, when there is one.
    void showSearchOnArrival();
    //! Runs \a work to its end; a failure is logged as \a what and reported through `failed`.
    void runDetached(Future<void> work, const char* what);

    Ports m_ports;
    AssistantTranscriptState* m_transcript = nullptr;
    AssistantPlanCardsState* m_planCards = nullptr;
    AssistantSetupStepsState* m_setupSteps = nullptr;
    RecordSendState* m_recordSend = nullptr;
    AssistantActivityState* m_activity = nullptr;
    VarnelFillProgressState* m_fillProgress = nullptr;
    VarnelFillElsewhereState* m_fillElsewhere = nullptr;
    //! The host's fill ports completed, for each fill view.
    std::optional<VarnelFillViewPorts> m_fillPorts;
    AssistantQuestionState* m_question = nullptr;
    AssistantSuggestionsState* m_nextSteps = nullptr;
    AssistantAnswerRatingState* m_answerRating = nullptr;
    QPointer<QObject> m_connected;
    bool m_running = false;
    bool m_empty = true;
    QString m_sendError;
    QString m_inputHint;
    QString m_sendButton = QStringLiteral("sendDisabled");
    bool m_showSuggestions = false;
    QList<VarnelAttachedCard> m_attachedCards;
    VarnelContextRow m_contextRow;
    VarnelSuggestionSource* m_suggestions = nullptr;
    QPointer<VarnelRoomPickerState> m_contextPicker;
    //! The page whose chips `m_pageChips` holds, and how many reads of them were begun.
    std::optional<dorvik::varnel::VarnelPage> m_chipsPage;
    std::optional<VarnelContextPage> m_pageChips;
    int m_pageReads = 0;
    int m_mountedViews = 0;
    QString m_status = QStringLiteral("initial");
    QString m_startError;
    bool m_hasUserMessages = false;
    QString m_conversationId;
    int m_unreviewedDrafts = 0;
    std::function<void()> m_stopFollowingDrafts;
    std::function<void()> m_stopFollowingFills;
    std::shared_ptr<Completer<std::optional<bool>>> m_consent;
    std::optional<dorvik::varnel::VarnelPage> m_page;
    std::map<QObject*, dorvik::varnel::VarnelCollectionViewPtr> m_views;
    //! The collection each attached view shows.
    std::map<QObject*, QString> m_viewCollections;
    std::vector<QPointer<VarnelDetailState>> m_details;
    //! The run cards made, which stop following when the host goes.
    std::vector<QPointer<ExtractionRunCardState>> m_runCards;
    std::vector<QPointer<VarnelFillFinishedState>> m_finishedCards;
    std::vector<QPointer<VarnelFillDetailsState>> m_fillDetails;
    //! A search to apply on its collection's screen once that screen attaches (a pane left
    //! for the collection's page with the search).
    std::optional<dorvik::RecordSearch> m_searchOnArrival;
};

} // namespace pellum::assistant
