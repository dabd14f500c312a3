#pragma once

#include "core/async/Future.h"
#include "features/assistant/AssistantTranscriptModel.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/varnel/VarnelPage.h"
#include "services/dorvik/varnel/models/VarnelChatScope.h"

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {
class CollectionPlan;
class VarnelController;
class VarnelQuestion;
class VarnelSetup;
class VarnelScopeAsk;
}

namespace pellum::assistant {

//! \brief What the assistant view draws and sends: the transcript, the footer's activity
//! line, the waiting question card with its draft, the send-error bar, the input and the
//! consent dialog, over the program's one assistant controller.
//!
//! Built by the program and given to QML (`appAssistant`). It follows the controller the
//! program holds now (a reset controller is replaced by a fresh one) and rebuilds its
//! values on every change the controller signals.
class AssistantHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the program")
    Q_PROPERTY(pellum::assistant::AssistantTranscriptModel* transcript READ transcript CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString sendError READ sendError NOTIFY changed)
    Q_PROPERTY(QString activityText READ activityText NOTIFY changed)
    Q_PROPERTY(QStringList footerLines READ footerLines NOTIFY changed)
    Q_PROPERTY(bool footerExpanded READ footerExpanded NOTIFY changed)
    Q_PROPERTY(QString inputHint READ inputHint NOTIFY changed)
    //! The input field's text, which the controller keeps.
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(QStringList attached READ attached NOTIFY changed)
    Q_PROPERTY(QStringList contextChats READ contextChats NOTIFY changed)
    Q_PROPERTY(bool consentPending READ consentPending NOTIFY changed)
    Q_PROPERTY(QVariantMap picker READ picker NOTIFY changed)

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
    };

    explicit AssistantHost(Ports ports, QObject* parent = nullptr);
    ~AssistantHost() override;

    AssistantTranscriptModel* transcript() const { return m_transcript; }
    bool running() const { return m_running; }
    bool empty() const { return m_empty; }
    QString sendError() const { return m_sendError; }
    QString activityText() const { return m_activityText; }
    QStringList footerLines() const { return m_footerLines; }
    bool footerExpanded() const { return m_footerExpanded; }
    QString inputHint() const { return m_inputHint; }
    QString inputText() const;
    void setInputText(const QString& text);
    QVariantMap card() const { return m_card; }
    QStringList attached() const { return m_attached; }
    QStringList contextChats() const { return m_contextChats; }
    bool consentPending() const { return bool(m_consent); }
    //! The chat picker of an option that picks chats: {"open", "loading", "rooms": [{"id",
    //! "name", "picked"}], "canFinish"}; not open without one.
    QVariantMap picker() const { return m_pickerView; }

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
    Q_INVOKABLE void toggleExpanded(const QString& itemId);
    //! Opens or folds the entry of the proposed change \a editId on its card.
    Q_INVOKABLE void toggleEdit(const QString& editId);
    // The set-up choices on the card of a plan that waits for the user.
    //! Collection \a uid of plan \a planId reads every chat ("all"), the group chats
    //! ("groups") or the one-to-one chats ("individuals").
    Q_INVOKABLE void setPlanChats(const QString& planId, const QString& uid, const QString& rule);
    //! How many of each chat's latest messages its first read goes through: 50, 100, 500 or 1000.
    Q_INVOKABLE void setPlanFirstRead(const QString& planId, const QString& uid, int count);
    //! Whether it looks inside voice notes ("audio"), photos ("image") or documents ("pdf").
    Q_INVOKABLE void setPlanFiles(const QString& planId, const QString& uid, const QString& kind, bool on);
    Q_INVOKABLE void setPlanKeep(const QString& planId, const QString& uid, bool on);
    Q_INVOKABLE void removeAttached(int index);
    //! Rates the answer of \a traceId up or down.
    Q_INVOKABLE void rate(const QString& traceId, bool up);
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

    // The question card.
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

signals:
    void changed();
    //! A request failed in a way the view reports (an answer handler that raised).
    void failed(const QString& message);

private:
    dorvik::varnel::VarnelController& controller();
    //! The pending question while its card shows one of its asks; null otherwise.
    dorvik::varnel::VarnelQuestion* questionShowingAnAsk();
    void rebuild();
    //! Shows the ask \a by places on (or back) of the current one on an ask card.
    void stepAsk(int by);
    void runDetached(Future<void> work, const char* what);
    //! The scope card's part of the waiting card: its span rows, note and estimate; starts
    //! a count when the selection changed since the last one.
    void scopeCard(QVariantMap& card, const std::shared_ptr<dorvik::varnel::VarnelScopeAsk>& ask);
    //! Opens the chat picker for option \a option of the choice or action card, or of the
    //! current ask (\a forAsk).
    void openPicker(int option, bool forAsk);
    //! Runs \a change on the set-up shown on plan \a planId's card for collection \a uid,
    //! while that plan waits for the user; nothing otherwise.
    void changePlanSetup(const QString& planId, const QString& uid,
                         const std::function<void(dorvik::varnel::VarnelSetup&)>& change);

    //! The open chat picker: whose option it answers, the chats offered and those ticked.
    struct Picker
    {
        int option = -1;
        bool forAsk = false;
        bool loading = true;
        std::vector<chat::ChatRoom> rooms;
        std::vector<QString> picked;
    };

    Ports m_ports;
    AssistantTranscriptModel* m_transcript = nullptr;
    QPointer<QObject> m_connected;
    bool m_running = false;
    bool m_empty = true;
    QString m_sendError;
    QString m_activityText;
    QStringList m_footerLines;
    bool m_footerExpanded = false;
    QString m_inputHint;
    QVariantMap m_card;
    QStringList m_attached;
    QStringList m_contextChats;
    int m_mountedViews = 0;
    std::shared_ptr<Completer<std::optional<bool>>> m_consent;
    std::optional<dorvik::varnel::VarnelPage> m_page;
    std::map<QObject*, dorvik::varnel::VarnelCollectionViewPtr> m_views;
    bool m_cardSending = false;
    std::optional<Picker> m_picker;
    //! The plans the transcript shows, by id.
    std::map<QString, std::weak_ptr<dorvik::varnel::CollectionPlan>> m_plans;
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
    ScopeCount m_scopeCount;
    QVariantMap m_pickerView;
};

} // namespace pellum::assistant
