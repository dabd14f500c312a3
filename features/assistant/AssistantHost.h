#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/varnel/VarnelPage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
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
} // namespace pellum::collection

namespace pellum::assistant {

class VarnelAppLinks;
class AssistantActivityState;
class AssistantPlanCardsState;
class AssistantQuestionState;
class AssistantSuggestionsState;
class AssistantSetupState;
class AssistantSetupStepsState;
class AssistantTranscriptState;
class RecordSendState;

//! \brief What the assistant view draws and sends, over the program's one assistant
//! controller: the input with its attachments, the send-error bar and the consent dialog
//! itself, and a state of each card kind the view composes: the transcript rows
//! (`transcript`), the plan and change cards (`planCards`), their set-up steps (`setup`),
//! the footer's activity line (`activity`), the waiting question card (`question`) and the
//! next steps suggested under the latest reply (`suggestions`).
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
    Q_MOC_INCLUDE("features/assistant/state/AssistantSetupState.h")
    Q_MOC_INCLUDE("features/assistant/state/RecordSendState.h")
    Q_MOC_INCLUDE("features/assistant/state/AssistantTranscriptState.h")
    Q_PROPERTY(pellum::assistant::AssistantTranscriptState* transcript READ transcript CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantPlanCardsState* planCards READ planCards CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantSetupState* setup READ setup CONSTANT)
    Q_PROPERTY(pellum::assistant::RecordSendState* recordSend READ recordSend CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantActivityState* activity READ activity CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantQuestionState* question READ question CONSTANT)
    Q_PROPERTY(pellum::assistant::AssistantSuggestionsState* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString sendError READ sendError NOTIFY changed)
    Q_PROPERTY(QString inputHint READ inputHint NOTIFY changed)
    //! The input field's text, which the controller keeps.
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY changed)
    Q_PROPERTY(QStringList attached READ attached NOTIFY changed)
    Q_PROPERTY(QStringList contextChats READ contextChats NOTIFY changed)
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
        //! The extraction run of a uid, for the labels of fill calls. Unset: none is known.
        std::function<std::shared_ptr<const extraction::ExtractionRun>(const QString& uid)> run;
        //! The places "app:" links of answers lead to. Unset: they stay plain text.
        std::shared_ptr<const VarnelAppLinks> appLinks;
        //! Opens an https address outside the program. Unset: web links stay plain text.
        std::function<bool(const QUrl& url)> openWeb;
        //! What results cards write values with. Unset: their rows show titles only.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
        //! A record's stored file as a send to a chat downloads it. Unset: results cards
        //! send nothing.
        std::function<dorvik::varnel::VarnelShareFile(files::RemoteFile file)> shareFile;
    };

    explicit AssistantHost(Ports ports, QObject* parent = nullptr);
    ~AssistantHost() override;

    AssistantTranscriptState* transcript() const { return m_transcript; }
    AssistantPlanCardsState* planCards() const { return m_planCards; }
    AssistantSetupState* setup() const { return m_setup; }
    //! Null when the host was given no way to send files.
    RecordSendState* recordSend() const { return m_recordSend; }
    AssistantActivityState* activity() const { return m_activity; }
    AssistantQuestionState* question() const { return m_question; }
    AssistantSuggestionsState* suggestions() const { return m_suggestions; }

    bool running() const { return m_running; }
    bool empty() const { return m_empty; }
    QString sendError() const { return m_sendError; }
    QString inputHint() const { return m_inputHint; }
    QString inputText() const;
    void setInputText(const QString& text);
    QStringList attached() const { return m_attached; }
    QStringList contextChats() const { return m_contextChats; }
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
    Q_INVOKABLE void removeAttached(int index);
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

private:
    dorvik::varnel::VarnelController& controller();
    //! Builds the states of the card kinds and fills their ports: the one place that says
    //! what each state takes of the controller and of the other states.
    void wireStates();
    void rebuild();
    //! Runs \a work to its end; a failure is logged as \a what and reported through `failed`.
    void runDetached(Future<void> work, const char* what);

    Ports m_ports;
    AssistantTranscriptState* m_transcript = nullptr;
    AssistantPlanCardsState* m_planCards = nullptr;
    AssistantSetupState* m_setup = nullptr;
    AssistantSetupStepsState* m_setupSteps = nullptr;
    RecordSendState* m_recordSend = nullptr;
    AssistantActivityState* m_activity = nullptr;
    AssistantQuestionState* m_question = nullptr;
    AssistantSuggestionsState* m_suggestions = nullptr;
    QPointer<QObject> m_connected;
    bool m_running = false;
    bool m_empty = true;
    QString m_sendError;
    QString m_inputHint;
    QStringList m_attached;
    QStringList m_contextChats;
    int m_mountedViews = 0;
    std::shared_ptr<Completer<std::optional<bool>>> m_consent;
    std::optional<dorvik::varnel::VarnelPage> m_page;
    std::map<QObject*, dorvik::varnel::VarnelCollectionViewPtr> m_views;
};

} // namespace pellum::assistant
