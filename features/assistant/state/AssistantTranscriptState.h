#pragma once

#include "features/assistant/AssistantTranscriptModel.h"
#include "features/assistant/state/AssistantTexts.h"
#include "features/assistant/state/VarnelStepLabels.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {
class DorvikLlmMessage;
class DorvikLlmToolCall;
} // namespace pellum::dorvik

namespace pellum::collection {
struct CollectionEnvironment;
class FileOpening;
} // namespace pellum::collection

namespace pellum::dorvik::varnel {
class CollectionPlan;
class VarnelSetupStep;
struct VarnelExchange;
struct VarnelUnderstanding;
} // namespace pellum::dorvik::varnel

namespace pellum::chat {
class ChatModelContext;
} // namespace pellum::chat

namespace pellum::assistant {

class RecordSearchCardState;
class VarnelAppLinks;

//! \brief The transcript's rows: user bubbles with their attached messages and chats,
//! replies, inline errors, folded thoughts and step lines, the exchanges of question cards,
//! the plan and change cards and the set-up steps (built by their own states).
//! Replies are Markdown blocks whose links are resolved each time the rows are built; a
//! step line is labelled by its last successful call, or by the running call's preview.
class AssistantTranscriptState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(pellum::assistant::AssistantTranscriptModel* model READ model CONSTANT)

public:
    //! Every port is required except the links' and the runs'.
    struct Ports
    {
        //! The conversation's messages; empty without one.
        std::function<std::vector<std::shared_ptr<dorvik::DorvikLlmMessage>>()> messages;
        std::function<bool()> running;
        //! A call the transcript leaves out while it runs.
        std::function<bool(const dorvik::DorvikLlmToolCall& call)> isToolCallRunning;
        //! The questions asked and answered under tool call \a toolCallId.
        std::function<std::vector<dorvik::varnel::VarnelExchange>(const std::string& toolCallId)> exchangesOf;
        std::function<bool(const QString& itemId)> isExpanded;
        std::function<void(const QString& itemId)> toggleExpanded;
        //! The cards of a proposed plan (\a latest: the last plan the transcript shows), and of
        //! the changes a call proposed.
        std::function<std::vector<AssistantRow>(const dorvik::varnel::CollectionPlan& plan, bool latest)> planRows;
        std::function<std::vector<AssistantRow>(const dorvik::DorvikLlmToolCall& call)> editRows;
        //! The row of a set-up step (without its reply); none when it shows nothing.
        std::function<std::optional<AssistantRow>(const std::shared_ptr<dorvik::varnel::VarnelSetupStep>& step)> setupRow;
        AssistantTexts texts;
        //! The chat session, for the avatars of senders and chats. Unset: initials only.
        std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
        //! The extraction run of a uid, for the labels of fill calls. Unset: none is known.
        std::function<std::shared_ptr<const extraction::ExtractionRun>(const QString& uid)> run;
        //! The in-app links. Unset: "app:" links stay plain text.
        std::shared_ptr<const VarnelAppLinks> appLinks;
        //! Opens an https address outside the program; true when the system took it. Unset:
        //! web links stay plain text.
        std::function<bool(const QUrl& url)> openWeb;
        //! What results cards write values with. Unset: their rows show titles only.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
        //! Where results cards find their covers' pictures. Unset: the addresses the files
        //! recorded.
        std::shared_ptr<const collection::FileOpening> opening;
        //! Sends a message as the user typed it. Unset: errors offer no retry.
        std::function<void(const QString& text)> send;
    };

    explicit AssistantTranscriptState(Ports ports, QObject* parent = nullptr);

    AssistantTranscriptModel* model() const { return m_model; }
    //! No message, or none that shows a row.
    bool empty() const { return m_empty; }
    //! Plan \a planId while the transcript shows it; null otherwise.
    std::shared_ptr<dorvik::varnel::CollectionPlan> shownPlan(const QString& planId) const;

    //! The text of \a key in the text table.
    Q_INVOKABLE QString t(const QString& key) const { return m_ports.texts.t(key); }
    //! The text of \a key with its `{}` filled by \a args.
    Q_INVOKABLE QString tf(const QString& key, const QStringList& args) const { return m_ports.texts.t(key, args); }
    //! Opens or folds the thought or step \a itemId.
    Q_INVOKABLE void toggleExpanded(const QString& itemId);
    //! Follows a link chip of a reply: an in-app place (hiding the sheet first when
    //! \a inSheet), or an https address. A link that no longer resolves does nothing.
    Q_INVOKABLE void openLink(const QString& target, bool inSheet);

    //! The results card of the search \a searchId while the transcript shows it; null
    //! otherwise. A card keeps its rows while its search stays on screen.
    Q_INVOKABLE QObject* searchCard(const QString& searchId) const;
    //! Opens the collection of a results card, at \a recordUid when given.
    //! Tries again after an inline error: "Retry" goes out as a new message.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openSearchCollection(const QString& collectionUid, const QString& recordUid, bool inSheet);

    //! Whether a link to \a target leads somewhere now.
    bool linkResolves(const QString& target) const;

    //! Reads the conversation again.
    void refresh();

private:
    //! A reply row of \a text, its Markdown blocks built now.
    //! What a design understood: the line of the chats it went through (when it logged what
    //! it did), the business it took the user for, and its summary.
    //! A user bubble's words: the action label of the button pressed, then the typed text.
    QString bubbleText(const dorvik::DorvikLlmMessage& message) const;
    void understandingRows(const dorvik::varnel::VarnelUnderstanding& understood, std::vector<AssistantRow>& rows) const;
    AssistantRow replyRow(const QString& text) const;

    Ports m_ports;
    AssistantTranscriptModel* m_model = nullptr;
    bool m_empty = true;
    //! The results cards the transcript shows, by search id.
    std::map<QString, RecordSearchCardState*> m_cards;
    //! The plans the transcript shows, by id.
    std::map<QString, std::weak_ptr<dorvik::varnel::CollectionPlan>> m_plans;
};

} // namespace pellum::assistant
