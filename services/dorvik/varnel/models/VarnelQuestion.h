#pragma once

#include "core/async/Future.h"
#include "core/utils/JsonSchema.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/varnel/VarnelTool.h"

#include <QtCore/QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pellum::dorvik::varnel {

//! A text of the text table by key; `plural` forms are chosen by the caller's lookup.
using VarnelTexts = std::function<QString(const QString& key)>;

//! One answer to tap on a card.
struct VarnelOption
{
    VarnelOption() = default;
    explicit VarnelOption(QString label) : label(std::move(label)) {}

    QString label;
    //! The main action: makes the question a decision.
    bool primary = false;
    //! Choosing it opens the chat picker instead of answering at once.
    bool picksChats = false;
    bool recommended = false;
    std::optional<QString> description;
    bool destructive = false;
};

struct VarnelAskOption
{
    QString label;
    std::optional<QString> description;
    bool picksChats = false;
};

//! One sub-question of an ask card.
struct VarnelAsk
{
    std::optional<QString> header;
    QString question;
    std::vector<VarnelAskOption> options;
    bool multiSelect = false;
};

//! The unfinished answer of a card, one slot per ask; it outlives the card being rebuilt.
struct VarnelQuestionDraft
{
    std::vector<std::set<int>> picked;
    std::vector<std::vector<chat::ChatRoom>> chats;
    std::vector<QString> own;
    int current = 0;
    //! The option chosen on a choice card; none until first read.
    std::optional<int> choice;
};

// The replies a card sends.
struct VarnelPicked
{
    int index = 0;
};
struct VarnelChatsPicked
{
    std::vector<chat::ChatRoom> rooms;
};
struct VarnelAskAnswer
{
    //! The own answer, trimmed; none when blank.
    std::optional<QString> other;
    //! Ticked option indexes in ascending order.
    std::vector<int> picked;
    std::vector<chat::ChatRoom> rooms;
};
struct VarnelAnswered
{
    std::vector<VarnelAskAnswer> answers;
};
struct VarnelSkipped
{
};
using VarnelReply = std::variant<VarnelPicked, VarnelChatsPicked, VarnelAnswered, VarnelSkipped>;

//! What the model said along with a move; an item of an outcome list.
struct VarnelSaid
{
    QString text;
};
//! An outcome made of several items (what the model said, then the former outcome).
using VarnelOutcomeList = std::vector<std::any>;

//! \brief An outcome that is a step shown again with an earlier version: what the model says
//! with a move goes into the step's own reply instead of the exchange.
class VarnelShownAgain
{
public:
    virtual ~VarnelShownAgain() = default;
    virtual bool hasEarlierVersion() const = 0;
    //! The reply becomes the old reply, a blank line and \a said (\a said alone without one).
    virtual void appendSaid(const QString& said) = 0;
};

class VarnelQuestion;
using VarnelQuestionPtr = std::shared_ptr<VarnelQuestion>;
class VarnelScopeAsk;

//! The tool call is finished with this result text.
struct VarnelDone
{
    std::string text;
    std::any outcome;
};
//! Another card takes this one's place; the tool call keeps waiting.
struct VarnelFollowUp
{
    VarnelQuestionPtr question;
    std::any outcome;
};
//! The result of a reply or a move: done or a follow-up.
using VarnelNext = std::variant<VarnelDone, VarnelFollowUp>;
using VarnelMoveOperation = std::function<Future<VarnelNext>()>;

//! The user wrote to a card instead of tapping; the model settles it with a move.
struct VarnelHeard
{
    QString words;
    QString about;
    QString state;
    //! Tools that also settle it, with when to call each.
    std::vector<std::pair<VarnelTool, QString>> otherTools;
    //! Earlier steps to go back to, by name: the move and the settled text.
    std::vector<std::pair<QString, std::pair<VarnelMoveOperation, QString>>> earlier;
    VarnelMoveOperation showAgain;
    std::any step;
};
//! The question card the model waits on, under the tool call that asked it.
struct VarnelPendingQuestion
{
    std::string toolCallId;
    VarnelQuestionPtr question;
};

//! A card the user wrote to, until a move settles it.
struct VarnelHeardQuestion
{
    VarnelHeard heard;
    VarnelPendingQuestion question;
};

//! What an answer handler returns.
using VarnelAfterWords = std::variant<VarnelDone, VarnelFollowUp, VarnelHeard>;

//! One recorded answer of a card.
struct VarnelExchange
{
    QString answer;
    std::any outcome;
    QString question;
    //! No question-and-answer line in the transcript, only the outcome.
    bool quiet = false;
    //! The set-up step a typed answer went to.
    std::any to;
};

//! \brief One question card: built by the tool or flow that asks and never changed
//! afterwards, except for its draft.
class VarnelQuestion
{
public:
    QString title;
    std::vector<VarnelOption> options;
    std::optional<QString> hint;
    std::optional<QString> pointerText;
    bool canSkip = false;
    std::optional<QString> skipLabel;
    std::optional<QString> skipDoes;
    std::optional<QString> detail;
    bool quiet = false;
    std::any step;
    std::function<Future<VarnelAfterWords>(const VarnelReply&)> onReply;
    std::function<Future<VarnelAfterWords>(const QString&)> onWords;
    //! The answer recorded for a tapped option instead of its label, when it gives one.
    std::function<std::optional<QString>()> pickedLabel;
    std::vector<VarnelAsk> asks;
    //! Step chips: the current index and the labels.
    std::optional<std::pair<int, std::vector<QString>>> progress;
    //! The from-when choice the scope card shows and changes; none on other cards.
    std::shared_ptr<VarnelScopeAsk> scopeAsk;

    //! The index of the first primary option; -1 without one.
    int primaryIndex() const;
    bool isDecision() const { return primaryIndex() >= 0; }

    //! The draft, made with one slot per ask on first use.
    VarnelQuestionDraft& draft();
    //! The option chosen on a choice card: the stored choice, else the first recommended
    //! option (stored on this read), else none.
    std::optional<int> choice();

    //! The exchange a reply records; none for a reply that records nothing.
    std::optional<VarnelExchange> exchange(const VarnelReply& reply, const VarnelTexts& texts) const;

private:
    std::optional<VarnelQuestionDraft> m_draft;
};

//! What a question tool gives back while its card waits.
inline constexpr const char* kVarnelWaitingText = "Waiting for the user to answer.";

//! none stays none; else \a text trimmed, none when that is empty.
std::optional<QString> varnelBlankToNull(const std::optional<QString>& text);

//! The schema of the `questions` parameter of ask_user.
utils::JsonSchema varnelQuestionsSchema(bool required = true);

//! The asks of the raw `questions` argument; ToolValidationException with every problem
//! in order.
std::vector<VarnelAsk> varnelParseAsks(const utils::JsonSchema::Json& questions);

//! Names a chat in texts for the model; the display name by default.
using VarnelChatNamer = std::function<QString(const chat::ChatRoom&)>;

//! The ask card of \a asks; replies and words go through \a onText.
VarnelQuestionPtr varnelAskQuestion(std::vector<VarnelAsk> asks,
                                    std::function<Future<VarnelNext>(std::string text)> onText,
                                    const VarnelTexts& texts, VarnelChatNamer chat = {});

//! What the model reads after an ask card.
std::string varnelAskResult(const std::vector<VarnelAsk>& asks, const VarnelReply& reply,
                            const VarnelChatNamer& chat = {});
//! What the model reads when the user wrote to an ask card.
std::string varnelAskWords(const QString& text);
//! The recorded answer of one ask.
QString varnelAskAnswerLabel(const VarnelAsk& ask, const VarnelAskAnswer& answer, const VarnelTexts& texts);

//! What the model reads when the user wrote to \a question instead of tapping.
std::string varnelHeardResult(const VarnelQuestion& question, const VarnelHeard& heard);

//! The move of answer_step's \a arguments; ToolValidationException when it cannot be made.
VarnelMoveOperation varnelMove(const VarnelQuestionPtr& question, const VarnelHeard& heard,
                               const utils::JsonSchema::Json& arguments);

//! \a next with what the model said (\a said, already cleaned) put where the transcript
//! shows it.
VarnelNext varnelWithSaid(VarnelNext next, const std::optional<QString>& said);

} // namespace pellum::dorvik::varnel
