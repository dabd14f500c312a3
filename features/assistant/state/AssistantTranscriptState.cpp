/*
 * Turns the conversation's messages into the rows of the transcript model. refresh() rebuilds the
 * whole list: it walks the messages in order, splits each assistant message into segments, and
 * appends rows through local helpers that share one row list. Plan cards are inserted in a second
 * pass, since their look depends on which plan is the last. The maps of search cards and plans are
 * rebuilt alongside and replace the former ones at the end, so searchCard() and shownPlan() answer
 * for what is on screen. The remaining methods follow links and pass the user's actions on to the
 * ports.
 */
#include "features/assistant/state/AssistantTranscriptState.h"

#include <QtCore/QScopeGuard>

#include "core/errors/RequiredPorts.h"
#include "features/assistant/MarkdownText.h"
#include "features/assistant/VarnelAppLinks.h"
#include "features/assistant/state/CollectionReviewCardsState.h"
#include "features/assistant/state/RecordSearchCardState.h"
#include "features/assistant/state/VarnelDraftRefs.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "features/assistant/state/VarnelStepLabels.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/dorvik/varnel/VarnelViewModel.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QScopeGuard>
#include <algorithm>
#include <any>
#include <set>

namespace pellum::assistant {

AssistantTranscriptState::AssistantTranscriptState(Ports ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_model(new AssistantTranscriptModel(this))
{
    // The ports listed here are called further on without a test. Those for sending, links and the
    // chat session are tested where they are used instead, so a port that moves between the two
    // groups needs its test changed too.
    requirePorts("AssistantTranscriptState",
                 {{"messages", bool(m_ports.messages)}, {"running", bool(m_ports.running)},
                  {"isToolCallRunning", bool(m_ports.isToolCallRunning)}, {"exchangesOf", bool(m_ports.exchangesOf)},
                  {"isExpanded", bool(m_ports.isExpanded)}, {"toggleExpanded", bool(m_ports.toggleExpanded)},
                  {"planRows", bool(m_ports.planRows)},
                  {"editRows", bool(m_ports.editRows)},
                  {"setupRow", bool(m_ports.setupRow)}});
}

std::shared_ptr<dorvik::varnel::CollectionPlan> AssistantTranscriptState::shownPlan(const QString& planId) const
{
    // The map holds weak references and keeps no plan alive: a plan that was shown but has since
    // been released gives null, just like an unknown id.
    const auto shown = m_plans.find(planId);
    return shown == m_plans.end() ? nullptr : shown->second.lock();
}

void AssistantTranscriptState::toggleExpanded(const QString& itemId)
{
    m_ports.toggleExpanded(itemId);
}

bool AssistantTranscriptState::linkResolves(const QString& target) const
{
    if (target.startsWith(QLatin1String("app:")))
        return m_ports.appLinks && m_ports.appLinks->resolve(target).has_value();
    // Only https addresses open: anything else an answer links to stays text.
    const QUrl url(target, QUrl::StrictMode);
    // Strict parsing makes a malformed address invalid instead of having it repaired, and an https
    // address without a host is turned down as well. Without a port to open it, no web link
    // resolves.
    return m_ports.openWeb && url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void AssistantTranscriptState::openLink(const QString& target, bool inSheet)
{
    // Tested again at the click, because the row was built earlier and the target may have stopped
    // resolving since. The test also guarantees that the port used below is set.
    if (!linkResolves(target))
        return;
    if (target.startsWith(QLatin1String("app:"))) {
        // Resolving yields the action to run, so the target is looked up a second time and an
        // empty result is simply passed over.
        if (const std::optional<VarnelAppLinks::Action> action = m_ports.appLinks->resolve(target))
            (*action)(inSheet);
        return;
    }
    m_ports.openWeb(QUrl(target, QUrl::StrictMode));
}

QObject* AssistantTranscriptState::searchCard(const QString& searchId) const
{
    const auto found = m_cards.find(searchId);
    return found == m_cards.end() ? nullptr : found->second;
}

void AssistantTranscriptState::retry()
{
    if (m_ports.send)
        m_ports.send(QStringLiteral("Retry"));
}

void AssistantTranscriptState::openSearchCollection(const QString& collectionUid, const QString& recordUid, bool inSheet)
{
    if (m_ports.appLinks && !collectionUid.isEmpty())
        m_ports.appLinks->openCollection(collectionUid, recordUid, inSheet);
}

// The key hashes the three parts with null characters between them, so words that move from one
// part to another give another key. Two understandings that say the same share a key, and so open
// and fold together.
void AssistantTranscriptState::understandingRows(const dorvik::varnel::VarnelUnderstanding& understood,
                                                 std::vector<AssistantRow>& rows) const
{
    const AssistantTexts& texts = m_ports.texts;
    // Its key follows what it says, so its line stays open or folded over rebuilds.
    const QString key = QStringLiteral("understanding-")
                        + QString::number(qHash(understood.text + QChar(0) + understood.business.value_or(QString())
                                                + QChar(0) + understood.did.join(QChar(0))));
    // The step line appears only when something was logged. With a count of chats above zero it
    // names that count, otherwise it falls back to a general text.
    if (!understood.did.isEmpty()) {
        AssistantRow line(QStringLiteral("step"),
                          understood.chatsRead > 0
                              ? texts.p(QStringLiteral("varnel.research.went_through"), understood.chatsRead)
                              : texts.t(QStringLiteral("varnel.design.read_chats")),
                          key);
        for (const QString& did : understood.did)
            line.details << QVariantMap{{QStringLiteral("kind"), QStringLiteral("line")}, {QStringLiteral("text"), did}};
        line.expanded = m_ports.isExpanded(key);
        rows.push_back(std::move(line));
    }
    if (understood.business && !understood.business->trimmed().isEmpty())
        rows.emplace_back(QStringLiteral("business"), *understood.business);
    rows.push_back(replyRow(understood.text));
}

QString AssistantTranscriptState::bubbleText(const dorvik::DorvikLlmMessage& message) const
{
    using dorvik::varnel::VarnelTool;
    const AssistantTexts& texts = m_ports.texts;
    // The button and the typed words are separate tagged parts of one message, and either may be
    // missing.
    QString button = dorvik::varnel::varnelTaggedText(message, QStringLiteral("button_pressed"));
    // A button named by a tool reads as what it does.
    const std::optional<VarnelTool> tool = dorvik::varnel::fromValue(button.toStdString());
    const QVariantMap collection{{QStringLiteral("collection_name"), texts.t(QStringLiteral("common.collection"))}};
    if (tool == VarnelTool::searchRecords)
        button = texts.t(QStringLiteral("chat.input.quick_actions.search_inventory"), {}, collection);
    else if (tool == VarnelTool::draftRecords)
        button = texts.t(QStringLiteral("chat.input.quick_actions.create_inventory"), {}, collection);
    const QString typed = dorvik::varnel::varnelTaggedText(message, QStringLiteral("user_message"));
    // The space goes in only when both parts are there: "Search" and "red lamps" give "Search red
    // lamps", while a lone part stays as it is.
    return button.isEmpty() || typed.isEmpty() ? button + typed : button + QLatin1Char(' ') + typed;
}

AssistantRow AssistantTranscriptState::replyRow(const QString& text) const
{
    // The row keeps the raw text beside its blocks. Links are tested while the blocks are built,
    // so a change in what resolves shows after the next refresh.
    AssistantRow row(QStringLiteral("text"), text);
    for (MarkdownBlock& block :
         MarkdownTextUtil::build(text, [this](const QString& target) { return linkResolves(target); }))
        row.blocks << QVariant::fromValue(std::move(block));
    return row;
}

void AssistantTranscriptState::refresh()
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    const AssistantTexts& texts = m_ports.texts;
    const auto text = [&texts](const QString& key) { return texts.t(key); };
    // This copy of the shared pointers keeps the messages alive for the whole rebuild.
    const std::vector<MessagePtr> messages = m_ports.messages();
    const bool running = m_ports.running();
    const VarnelHide hide = m_ports.isToolCallRunning;
    const VarnelLabelContext labels{texts, m_ports.run};

    std::vector<AssistantRow> rows;
    std::map<QString, std::weak_ptr<CollectionPlan>> plans;
    // Set-up steps already shown in this rebuild, told apart by address and not by content.
    std::set<const VarnelSetupStep*> steps;
    struct PlanPlace
    {
        // Index in the rows where the plan's cards belong, counted before any plan cards are
        // inserted.
        std::size_t at;
        std::shared_ptr<CollectionPlan> plan;
        bool latest;
        //! Its first card opens a further view of a list of outcomes.
        bool apart = false;
    };
    std::vector<PlanPlace> planAt;
    std::map<QString, RecordSearchCardState*> cards;
    // The latest reply is the last message of the assistant.
    std::size_t lastReply = messages.size();
    // Without an assistant message the value stays at the size of the list, which no index
    // reaches, so nothing counts as the latest reply.
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i] && messages[i]->role() == DorvikLlmMessageRole::assistant)
            lastReply = i;
    bool latest = false;
    // Results and outcomes wipe in as they arrive: each knows what it belongs to and its place
    // there, and may play only in the latest reply.
    std::map<const void*, int> placed;
    // Marks the rows from a given index on as belonging to an owner. The counter runs per owner
    // across all kinds: a call that leaves two searches and a business row gets "search:0",
    // "search:1" and "business:2". Rows that already have an owner keep it, and without an owner
    // nothing is marked.
    const auto arriving = [&rows, &placed](std::size_t from, const std::shared_ptr<const void>& owner, bool mayPlay) {
        static const QStringList kinds{QStringLiteral("search"), QStringLiteral("nothingNew"), QStringLiteral("run"),
                                       QStringLiteral("business"), QStringLiteral("plan"), QStringLiteral("edit"),
                                       QStringLiteral("created"), QStringLiteral("review")};
        for (std::size_t r = from; owner && r < rows.size(); ++r) {
            AssistantRow& row = rows[r];
            if (row.arrivalOwner || !kinds.contains(row.kind))
                continue;
            row.arrivalOwner = owner;
            row.arrivalKey = row.kind + QLatin1Char(':') + QString::number(placed[owner.get()]++);
            row.arrives = mayPlay;
        }
    };
    // A search that ran and matched shows as a results card under its step.
    const auto searchRows = [&](const VarnelStepSegment& step, const std::optional<std::string>& traceId) {
        for (const ToolCallPtr& call : step.calls) {
            // The pointer form of any_cast gives null when the result holds another type, so calls
            // that were no search fall out here without an exception.
            const auto* search = call ? std::any_cast<RecordSearch>(&call->result) : nullptr;
            if (!search || !search->searched() || search->count() <= 0)
                continue;
            const QString id = QString::fromStdString(search->id());
            // A search found under several steps gets one card, at its first place.
            if (cards.count(id))
                continue;
            // A card from the last rebuild is taken over, which keeps its state. Only a search id
            // not seen then gets a new card, with this object as its parent.
            const auto kept = m_cards.find(id);
            cards[id] = kept != m_cards.end() ? kept->second : new RecordSearchCardState(*search, m_ports.environment, m_ports.opening, this);
            if (traceId)
                cards[id]->setTraceId(QString::fromStdString(*traceId));
            rows.emplace_back(QStringLiteral("search"), search->collection().name(), id);
        }
    };
    // What a design showed: what it understood, or its plan with the changes of existing
    // collections under it.
    std::function<void(const std::any&)> outcomeRows = [&](const std::any& outcome) {
        // The items of a list go through this same function, so lists may be nested. That is why
        // it is held as a std::function: a plain lambda could not name itself.
        if (const auto* list = std::any_cast<VarnelOutcomeList>(&outcome)) {
            // The items' views stand apart from each other; an item that shows nothing
            // leaves no room.
            bool shownBefore = false;
            for (const std::any& item : *list) {
                // Both sizes are noted because an item can show itself in two ways: by rows added
                // now, or by a plan whose cards are still to come.
                const std::size_t from = rows.size();
                const std::size_t plansFrom = planAt.size();
                outcomeRows(item);
                const bool shown = rows.size() > from || planAt.size() > plansFrom;
                // The first visible item is never set apart. If the first item says something, the
                // second shows nothing and the third is a plan without a message, the rows don't
                // grow for the third but the list of plans does, so the mark goes to that plan.
                if (shown && shownBefore) {
                    // A plan shown without a lead text brings its cards only at the end.
                    if (rows.size() > from)
                        rows[from].apart = true;
                    else
                        planAt[plansFrom].apart = true;
                }
                shownBefore = shownBefore || shown;
            }
        } else if (const auto* said = std::any_cast<VarnelSaid>(&outcome)) {
            rows.push_back(replyRow(said->text));
        } else if (const auto* understood = std::any_cast<VarnelUnderstanding>(&outcome)) {
            understandingRows(*understood, rows);
        } else if (std::any_cast<VarnelNothingToFill>(&outcome)) {
            rows.emplace_back(QStringLiteral("nothingNew"), text(QStringLiteral("varnel.fill.nothing_new")));
        } else if (const auto* ran = std::any_cast<extraction::ExtractionRunResult>(&outcome)) {
            rows.emplace_back(QStringLiteral("run"), varnelExtractionLabel(ran->run, labels), ran->run);
        } else if (const auto* shown = std::any_cast<std::shared_ptr<VarnelShownAgain>>(&outcome)) {
            // A set-up step shows once, where it first came, however many answers lead to it.
            const auto step = std::dynamic_pointer_cast<VarnelSetupStep>(*shown);
            // The insertion reports whether the step is new, so testing and remembering happen at
            // once. A step counts as met even when the port then gives no row for it.
            if (!step || !steps.insert(step.get()).second)
                return;
            std::optional<AssistantRow> row = m_ports.setupRow(step);
            if (!row)
                return;
            // The port's row comes without the reply. Only the blocks are taken from the reply
            // row; the text and kind of the set-up row stay.
            if (step->reply && !step->reply->isEmpty())
                row->blocks = replyRow(*step->reply).blocks;
            rows.push_back(std::move(*row));
        } else if (const auto* proposal = std::any_cast<VarnelPlanProposal>(&outcome); proposal && proposal->plan) {
            if (proposal->message)
                rows.push_back(replyRow(*proposal->message));
            plans[proposal->plan->id] = proposal->plan;
            // Its rows come once every plan is met: the last one's entries open by themselves.
            planAt.push_back({rows.size(), proposal->plan, latest});
        }
    };
    auto exchangeRows = [&](const std::string& callId) {
        // A quiet exchange leaves out its question and answer, but its outcome still shows.
        for (const VarnelExchange& exchange : m_ports.exchangesOf(callId)) {
            if (!exchange.quiet) {
                AssistantRow row(QStringLiteral("exchange"), exchange.question);
                row.answer = exchange.answer;
                rows.push_back(std::move(row));
            }
            outcomeRows(exchange.outcome);
        }
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MessagePtr& message = messages[i];
        if (!message)
            continue;
        // Where the history before was summarised: a separator line.
        if (dynamic_cast<const VarnelSummaryMessage*>(message.get())) {
            rows.emplace_back(QStringLiteral("separator"), text(QStringLiteral("varnel.summarised")));
            continue;
        }
        // A finished fill: its card, named by its collections and what its run read.
        if (const auto* fill = dynamic_cast<const VarnelFillFinishedMessage*>(message.get())) {
            AssistantRow row(QStringLiteral("fillFinished"),
                             texts.t(QStringLiteral("varnel.fill.card_title_done"),
                                     {fill->collectionNames.join(QStringLiteral(", "))}),
                             fill->runUid);
            row.answer = varnelExtractionLabel(fill->runUid, labels);
            row.lines = fill->collectionNames;
            // The message itself is the owner and has just this one row, so the kind alone is
            // enough as a key.
            row.arrivalOwner = message;
            row.arrivalKey = row.kind;
            // The card may play its arrival only while nothing follows it in the conversation.
            row.arrives = i + 1 == messages.size();
            rows.push_back(std::move(row));
            continue;
        }
        if (message->role() == DorvikLlmMessageRole::user) {
            const std::optional<VarnelUserBubble> bubble = varnelUserBubble(messages, i);
            if (!bubble)
                continue;
            AssistantRow row(QStringLiteral("user"), bubble->message ? bubbleText(*bubble->message) : QString());
            // Held in a local so that the session outlives both loops, which pass it on as a bare
            // pointer. It may be null.
            const std::shared_ptr<const chat::ChatModelContext> session =
                m_ports.modelContext ? m_ports.modelContext() : nullptr;
            for (const chat::ChatEventPtr& event : bubble->attached)
                row.cards << varnelAttachedCardOf(*event, texts, session.get());
            for (const chat::ChatRoom& room : bubble->contextRooms)
                row.chats << varnelChatChipOf(room, false, texts, session.get());
            // A bubble with neither words, cards nor chats would be an empty box, so it gets no
            // row.
            if (row.text.isEmpty() && row.cards.isEmpty() && row.chats.isEmpty())
                continue;
            rows.push_back(std::move(row));
            continue;
        }
        if (message->role() != DorvikLlmMessageRole::assistant)
            continue;
        // Set before the segments are walked, because the helper that notes a plan reads this
        // variable through its reference capture.
        latest = i == lastReply;
        for (const VarnelSegment& segment : varnelSegmentsOf(messages, i, hide, running)) {
            if (const auto* reply = std::get_if<VarnelTextSegment>(&segment)) {
                if (reply->text.startsWith(QLatin1String("::error::"))) {
                    // The marker "::error::" is nine characters long, so "::error:: No network"
                    // leaves "No network".
                    AssistantRow row(QStringLiteral("error"), reply->text.mid(9).trimmed());
                    // Only an error of the last message offers to try again.
                    if (i + 1 == messages.size())
                        row.state = QStringLiteral("retry");
                    rows.push_back(std::move(row));
                } else
                    rows.push_back(replyRow(reply->text));
            } else if (const auto* thought = std::get_if<VarnelThoughtSegment>(&segment)) {
                AssistantRow row(QStringLiteral("thought"), text(QStringLiteral("varnel.thought")), thought->id);
                for (const QString& line : thought->texts)
                    row.lines << line;
                row.expanded = m_ports.isExpanded(thought->id);
                rows.push_back(std::move(row));
            } else {
                const auto& step = std::get<VarnelStepSegment>(segment);
                const std::size_t from = rows.size();
                // The guard runs however this branch is left, also through the early continues
                // below, and marks every row added since the index above. The last call of the
                // step is their owner. Rows must therefore be added before the branch ends, and
                // plan cards, which come later, get their owner separately.
                const auto arrived = qScopeGuard([&] {
                    arriving(from, step.calls.empty() ? nullptr : step.calls.back(), latest);
                });
                // These two kinds have no step line of their own; they show only what was
                // exchanged under their last call.
                if (step.kind == VarnelToolKind::ask || step.kind == VarnelToolKind::move) {
                    if (!step.calls.empty())
                        exchangeRows(step.calls.back()->id);
                    continue;
                }
                // What a design understood brings its own line of the chats it went through.
                const bool understanding = step.calls.size() == 1 && step.calls.front()
                                           && std::any_cast<VarnelUnderstanding>(&step.calls.front()->result);
                if (understanding) {
                    if (step.kind == VarnelToolKind::present) {
                        outcomeRows(step.calls.back()->result);
                        exchangeRows(step.calls.back()->id);
                    }
                    continue;
                }
                AssistantRow row(QStringLiteral("step"), QString(), step.key());
                // Searched from the back, so among several pending calls the latest one gives the
                // label.
                const auto runningCall = std::find_if(step.calls.rbegin(), step.calls.rend(), [](const ToolCallPtr& call) {
                    return call && call->status == DorvikLlmToolCallStatus::pending;
                });
                // A call that runs shows what its handler says it does; a finished step what
                // its last successful call did.
                row.running = runningCall != step.calls.rend();
                // The iterator is dereferenced twice, once to the shared pointer and once to the
                // call, which is valid only while a pending call was found.
                row.text = row.running ? varnelRunningLabel(**runningCall, texts) : varnelStepLabel(step.calls, labels);
                for (const VarnelStepDetail& detail : varnelStepDetails(step, labels))
                    row.details << QVariantMap{{QStringLiteral("kind"), detail.reasoning ? QStringLiteral("reasoning")
                                                                                         : QStringLiteral("line")},
                                               {QStringLiteral("text"), detail.text}};
                row.expanded = m_ports.isExpanded(row.itemId);
                rows.push_back(std::move(row));
                // What its drafting left: one review card per collection under the step.
                if (const std::vector<review::ReviewRef> drafted = varnelDraftRefs(step.calls); !drafted.empty()) {
                    // The suffix keeps this row's id distinct from that of the step above it,
                    // which uses the bare key.
                    AssistantRow review(QStringLiteral("review"), QString(), step.key() + QStringLiteral(":review"));
                    // The references travel through the model as plain maps, in the form that
                    // setRefList() reads back.
                    review.details = CollectionReviewCardsState::refListOf(drafted);
                    rows.push_back(std::move(review));
                }
                // Comes after the step row and its review row, since the cards are appended to the
                // end and belong beneath them.
                searchRows(step, message->traceId);
                if (step.kind == VarnelToolKind::present) {
                    // The changes a call proposed stand before its outcome, and the exchanges
                    // under it come last.
                    for (AssistantRow& edit : m_ports.editRows(*step.calls.back()))
                        rows.push_back(std::move(edit));
                    outcomeRows(step.calls.back()->result);
                    exchangeRows(step.calls.back()->id);
                }
            }
        }
    }
    // Goes from the last plan to the first, because an insertion shifts everything behind it. With
    // plans noted at 3 and 7, filling 7 first leaves 3 correct; the other way round, 7 would be
    // off by the number of cards put in at 3. Two plans noted at the same index also keep their
    // order, as the earlier one is inserted in front of the later.
    for (auto at = planAt.rbegin(); at != planAt.rend(); ++at) {
        // The flag is true for the first turn of this loop, which is the last plan of the
        // transcript, whether or not it belongs to the latest reply.
        std::vector<AssistantRow> cards = m_ports.planRows(*at->plan, at == planAt.rbegin());
        for (std::size_t k = 0; k < cards.size(); ++k) {
            cards[k].arrivalOwner = at->plan;
            cards[k].arrivalKey = cards[k].kind + QLatin1Char(':') + QString::number(k);
            // Differs from the flag above: this one says whether the plan came up in the latest
            // reply.
            cards[k].arrives = at->latest;
        }
        if (!cards.empty())
            cards.front().apart = at->apart;
        // The cards are moved out, so the list must not be read after this.
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at->at), std::make_move_iterator(cards.begin()),
                    std::make_move_iterator(cards.end()));
    }
    // Cards whose searches left the transcript go once the rows no longer name them.
    std::vector<RecordSearchCardState*> gone;
    for (const auto& [id, card] : m_cards) {
        if (!cards.count(id))
            gone.push_back(card);
    }
    // Replaced before the model gets its rows, so that searchCard() already finds the new cards
    // when a view asks for one named by a row.
    m_cards = std::move(cards);
    m_model->setRows(std::move(rows));
    // Deletion waits for the event loop, so a card is not destroyed in the middle of a call that
    // still uses it.
    for (RecordSearchCardState* card : gone)
        card->deleteLater();
    m_plans = std::move(plans);
    // Read after the rows are set: a conversation whose messages show no row counts as empty too.
    m_empty = messages.empty() || m_model->rowCount() == 0;
}

} // namespace pellum::assistant
