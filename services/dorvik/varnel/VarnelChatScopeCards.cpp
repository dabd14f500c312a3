/*
 * Builds the two question cards that settle which chats to read and from when. The first card
 * turns the reply into a selection and passes it to a callback that supplies the second card. The
 * second shares a VarnelScopeAsk with its callbacks and reads the selection from it at the moment
 * of the reply. Each path ends in text for the model: the confirmed choice with its size, a note
 * that the card was closed, or the words the user typed.
 */
#include "services/dorvik/varnel/VarnelChatScopeCards.h"

#include "services/dorvik/varnel/VarnelDesignTexts.h"

#include <array>

namespace pellum::dorvik::varnel {

namespace varnel_scope_cards {

QString textOf(const VarnelScopeCardInputs& inputs, const char* key)
{
    return inputs.texts.text(QString::fromLatin1(key));
}

//! The collections' names as titles join them.
QString names(const VarnelScopeCardInputs& inputs)
{
    return varnelJoin(inputs.collectionNames, textOf(inputs, "varnel.collection.plan.list_separator"),
                      textOf(inputs, "varnel.collection.plan.list_last_separator"));
}

// With no collection names the separate plain wording is used, since filling "{}" with nothing
// would leave a gap in the title.
QString titled(const VarnelScopeCardInputs& inputs, const char* key, const char* plainKey)
{
    if (inputs.collectionNames.isEmpty())
        return textOf(inputs, plainKey);
    return textOf(inputs, key).replace(QStringLiteral("{}"), names(inputs));
}

// Wraps the text in a future that is already complete, so reply handlers with nothing to wait for
// can share a return type with those that do.
Future<VarnelAfterWords> done(QString text)
{
    return Future<VarnelAfterWords>::ready(VarnelDone{text.toStdString(), {}});
}

Future<VarnelAfterWords> heard(const QString& words)
{
    return done(QStringLiteral("The user wrote: \"") + words + QLatin1Char('"'));
}

// The order is tied to the labels in varnelScopeChatsQuestion: a picked option's index is looked
// up here, so reordering one list alone would select the wrong chats.
constexpr std::array<VarnelChatSelect, 3> kChoices{VarnelChatSelect::all, VarnelChatSelect::groups,
                                                   VarnelChatSelect::individuals};

// Takes both arguments by value because it suspends while the size is counted; the selection held
// by the card could change in the meantime, and the answer must describe what was confirmed.
Future<VarnelAfterWords> confirmed(VarnelScopeCardInputs inputs, VarnelChatScopeSelection selection)
{
    VarnelChatScopeAnswer answer;
    answer.chats = selection.chats;
    answer.rooms = selection.rooms;
    // A selection without a span is answered as onlyNew.
    answer.span = selection.span.value_or(VarnelSpan::onlyNew);
    answer.from = varnelScopeFrom(selection, inputs.reads.now());
    Future<VarnelScopeSize> sizing = varnelScopeSize(inputs.reads, selection, inputs.collectionUids);
    answer.size = co_await sizing;
    co_return VarnelDone{answer.toToolText(inputs.collectionNames).toStdString(), {}};
}

} // namespace varnel_scope_cards

namespace vsc = varnel_scope_cards;

VarnelScopeAsk::VarnelScopeAsk(std::optional<QString> note, Estimate estimate, VarnelChatScopeSelection selection)
    : m_note(std::move(note)), m_estimate(std::move(estimate)), m_initial(selection), m_selection(std::move(selection))
{
}

QString varnelScopeClosedText()
{
    return QStringLiteral("The user closed the question about which chats to read and from when. Nothing was read. "
                          "In a line, say they can tell you which chats and how far back whenever they want to go "
                          "ahead.");
}

VarnelQuestionPtr varnelScopeChatsQuestion(const VarnelScopeCardInputs& inputs,
                                           std::function<VarnelQuestionPtr(VarnelChatScopeSelection)> next,
                                           VarnelScopeProgress progress, std::optional<VarnelChatSelect> suggested)
{
    auto question = std::make_shared<VarnelQuestion>();
    question->title = vsc::titled(inputs, "varnel.chat_scope.chats_title", "varnel.chat_scope.chats_title_plain");
    const std::array<const char*, 3> labels{"varnel.chat_scope.all", "varnel.chat_scope.groups",
                                            "varnel.chat_scope.individuals"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        VarnelOption option(vsc::textOf(inputs, labels[i]));
        // An empty suggestion equals none of the choices, so nothing is marked. A suggestion of
        // "selected" marks nothing either, because the pick option below is not compared.
        option.recommended = suggested == vsc::kChoices[i];
        question->options.push_back(std::move(option));
    }
    // Added after the three fixed choices so that their indexes stay 0 to 2.
    VarnelOption pick(vsc::textOf(inputs, "varnel.chat_scope.pick"));
    pick.picksChats = true;
    question->options.push_back(std::move(pick));
    question->hint = vsc::textOf(inputs, "varnel.chat_scope.chats_hint");
    question->pointerText = vsc::textOf(inputs, "varnel.question.pointer_chats");
    question->canSkip = true;
    question->skipLabel = vsc::textOf(inputs, "varnel.question.not_now");
    question->progress = std::move(progress);
    question->onReply = [next](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        VarnelChatScopeSelection selection;
        if (const auto* picked = std::get_if<VarnelPicked>(&reply)) {
            // Checks the index before it is used on the array; a value outside 0 to 2 reads as all
            // chats.
            const bool known = picked->index >= 0 && picked->index < static_cast<int>(vsc::kChoices.size());
            selection.chats = known ? vsc::kChoices[static_cast<std::size_t>(picked->index)] : VarnelChatSelect::all;
        } else if (const auto* chats = std::get_if<VarnelChatsPicked>(&reply)) {
            selection.chats = VarnelChatSelect::selected;
            // Only the id and the display name are kept, so the selection does not hold on to the
            // rooms themselves.
            for (const chat::ChatRoom& room : chats->rooms)
                selection.rooms.push_back({room.id(), room.displayName()});
        } else {
            return vsc::done(varnelScopeClosedText());
        }
        // The reply does not finish the question: the follow-up carries the card that next builds
        // for this selection.
        return Future<VarnelAfterWords>::ready(VarnelFollowUp{next(std::move(selection)), {}});
    };
    question->onWords = [](const QString& words) { return vsc::heard(words); };
    return question;
}

VarnelQuestionPtr varnelScopeQuestion(VarnelScopeCardInputs inputs, std::shared_ptr<VarnelScopeAsk> ask,
                                      VarnelScopeProgress progress)
{
    auto question = std::make_shared<VarnelQuestion>();
    question->title = vsc::titled(inputs, "varnel.chat_scope.title", "varnel.chat_scope.title_plain");
    VarnelOption confirm(vsc::textOf(inputs, "varnel.chat_scope.confirm"));
    confirm.primary = true;
    question->options.push_back(std::move(confirm));
    question->hint = vsc::textOf(inputs, "varnel.chat_scope.hint");
    question->pointerText = vsc::textOf(inputs, "varnel.question.pointer_from");
    question->canSkip = true;
    question->skipLabel = vsc::textOf(inputs, "varnel.question.not_now");
    question->scopeAsk = ask;
    question->progress = std::move(progress);
    // Worked out on each call, so the label follows the current selection and not the one the card
    // opened with. The date is taken in local time, since the UTC date can differ around midnight.
    question->pickedLabel = [ask, inputs]() -> std::optional<QString> {
        return varnelChatScopeChoiceLabel(ask->current(), inputs.texts, inputs.reads.now().toLocalTime().date());
    };
    question->onReply = [ask, inputs](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        // Confirm is the only option on this card, so any pick means confirm and the index need
        // not be checked.
        if (!std::holds_alternative<VarnelPicked>(reply))
            return vsc::done(varnelScopeClosedText());
        return vsc::confirmed(inputs, ask->current());
    };
    question->onWords = [](const QString& words) { return vsc::heard(words); };
    return question;
}

} // namespace pellum::dorvik::varnel
