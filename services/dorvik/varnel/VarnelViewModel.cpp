// The transcript view model: the segments of assistant replies, the step still being worked
// on, the running call, the footer's activity line and the bubbles of user turns.
#include "services/dorvik/varnel/VarnelViewModel.h"

#include "core/async/Clock.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelPage.h"
#include "services/dorvik/varnel/VarnelPrompt.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::dorvik::varnel {
namespace varnel_view_model_local {

//! An open group of work calls.
struct WorkGroup
{
    // Holds the calls alone, while items holds the same calls mixed with reasoning lines in
    // display order, so each added call goes into both.
    ToolCallList calls;
    // The message index at which the group opened. The finished step is filed under it even when
    // later messages added more calls.
    std::size_t index = 0;
    std::vector<VarnelStepItem> items;
};

bool failed(const DorvikLlmToolCall& call)
{
    return call.status == DorvikLlmToolCallStatus::fail;
}

QString trimmedText(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text).trimmed() : QString();
}

QString unescaped(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // The ampersand is replaced last so that one level of escaping is undone: "&amp;lt;" becomes
    // "&lt;". Replaced first, it would end up as "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

//! The index just after the nearest turn boundary before \a index, 0 without one.
std::size_t replyStart(const std::vector<MessagePtr>& messages, std::size_t index)
{
    // The comparison runs before the decrement, so the unsigned counter can reach 0 safely and \a
    // index itself is not examined. With boundaries at 2 and 5 and an index of 7, the result is 6.
    for (std::size_t i = index; i-- > 0;) {
        if (messages[i] && varnelIsTurnBoundary(*messages[i]))
            return i + 1;
    }
    return 0;
}

} // namespace varnel_view_model_local

QString VarnelStepSegment::key() const
{
    return calls.empty() || !calls.front() ? QString() : QString::fromStdString(calls.front()->id);
}

bool varnelIsTurnBoundary(const DorvikLlmMessage& message)
{
    if (message.role() != DorvikLlmMessageRole::user)
        return false;
    // A system event does not end a reply, so work calls before and after it can share one step.
    return dynamic_cast<const VarnelSystemEventMessage*>(&message) == nullptr;
}

// Walks the assistant messages once with two things held open: the work group and the reasoning
// that no call or text has claimed yet. Messages of other roles are skipped without closing
// either. What is still open at the end goes to pendingStep and reasoning instead of segments, so
// the caller decides whether to show it.
VarnelSegmentRun varnelSegment(const std::vector<MessagePtr>& messages, std::size_t first, std::size_t last,
                               const VarnelHide& hide)
{
    using namespace varnel_view_model_local;
    VarnelSegmentRun out;
    std::optional<WorkGroup> group;
    std::optional<std::pair<std::size_t, std::vector<QString>>> reasoning;
    // Hands over the waiting reasoning as item lines and clears it, so the same thought cannot
    // appear in two steps. Yields an empty list when nothing waits.
    auto takeReasoning = [&reasoning] {
        std::vector<VarnelStepItem> items;
        if (reasoning) {
            for (const QString& text : reasoning->second)
                items.push_back({nullptr, text});
        }
        reasoning.reset();
        return items;
    };
    auto append = [](std::vector<VarnelStepItem>& to, std::vector<VarnelStepItem> more) {
        to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    for (std::size_t a = first; a <= last && a < messages.size(); ++a) {
        const MessagePtr& message = messages[a];
        if (!message || message->role() != DorvikLlmMessageRole::assistant)
            continue;
        const QString thought = trimmedText(message->reasoning());
        if (!thought.isEmpty()) {
            // The index stays that of the first waiting thought; thoughts of later messages join
            // it until a call or a text claims them.
            if (!reasoning)
                reasoning = std::make_pair(a, std::vector<QString>{});
            reasoning->second.push_back(thought);
        }
        const QString text = trimmedText(message->content());
        if (!text.isEmpty()) {
            // Reply text closes whatever is open, in reading order: the step, the loose reasoning,
            // then the text. A work call in message 3, followed by reasoning and text in message
            // 4, gives a step at 3, a thought at 4 and a text at 4.
            if (group)
                out.segments.emplace_back(group->index, VarnelStepSegment{VarnelToolKind::work, group->calls, group->items});
            if (reasoning) {
                const std::string& id = messages[reasoning->first]->id();
                out.segments.emplace_back(reasoning->first,
                                          VarnelThoughtSegment{"thought-" + QString::fromStdString(id), reasoning->second});
            }
            reasoning.reset();
            out.segments.emplace_back(a, VarnelTextSegment{text});
            group.reset();
        }
        for (const ToolCallPtr& call : message->toolCalls()) {
            // Hidden calls are dropped before the reasoning is taken, so a thought that led to one
            // stays waiting for the next visible call or text.
            if (!call || (hide && hide(*call)))
                continue;
            const VarnelToolKind kind = kindOfCall(call->name, failed(*call));
            if (kind == VarnelToolKind::work) {
                if (!group)
                    group = WorkGroup{{}, a, {}};
                append(group->items, takeReasoning());
                group->items.push_back({call, std::nullopt});
                group->calls.push_back(call);
            } else if (kind == VarnelToolKind::present) {
                VarnelStepSegment step{VarnelToolKind::present, {}, {}};
                std::size_t at = a;
                // A present call absorbs the open work group whatever its outcome. The joined step
                // keeps the group's index, and its key is then the id of the first work call.
                if (group) {
                    step.calls = group->calls;
                    step.items = group->items;
                    at = group->index;
                }
                append(step.items, takeReasoning());
                step.items.push_back({call, std::nullopt});
                step.calls.push_back(call);
                out.segments.emplace_back(at, std::move(step));
                group.reset();
            } else {
                // A group whose calls all failed gets no step of its own: its lines move into the
                // step of the next call, but its calls do not, so key() gives the new call's id.
                // Two failed calls from message 3 and a call of another kind in message 5 make one
                // step at 3. Had one of the two succeeded, there would be a work step at 3 and a
                // separate step at 5.
                const bool allFailed =
                    group && std::all_of(group->calls.begin(), group->calls.end(), [](const ToolCallPtr& c) { return failed(*c); });
                if (group && !allFailed)
                    out.segments.emplace_back(group->index, VarnelStepSegment{VarnelToolKind::work, group->calls, group->items});
                VarnelStepSegment step{kind, {call}, {}};
                if (allFailed)
                    step.items = group->items;
                append(step.items, takeReasoning());
                step.items.push_back({call, std::nullopt});
                out.segments.emplace_back(allFailed ? group->index : a, std::move(step));
                group.reset();
            }
        }
    }
    // A group that nothing closed may still grow, so it is kept apart from the finished segments.
    if (group)
        out.pendingStep = std::make_pair(group->index, VarnelStepSegment{VarnelToolKind::work, group->calls, group->items});
    out.reasoning = std::move(reasoning);
    return out;
}

std::vector<VarnelSegment> varnelSegmentsOf(const std::vector<MessagePtr>& messages, std::size_t index,
                                            const VarnelHide& hide, bool running)
{
    using namespace varnel_view_model_local;
    std::vector<VarnelSegment> shown;
    if (index >= messages.size() || !messages[index] || messages[index]->role() != DorvikLlmMessageRole::assistant)
        return shown;
    // The whole reply is segmented and then filtered by index, because a step may begin in one
    // message and take in calls from later ones. Starting at \a index would split such a step and
    // show its tail a second time.
    const std::size_t start = replyStart(messages, index);
    std::size_t end = messages.size() - 1;
    for (std::size_t i = index + 1; i < messages.size(); ++i) {
        if (messages[i] && varnelIsTurnBoundary(*messages[i])) {
            end = i - 1;
            break;
        }
    }
    // While the newest reply is running, its open step and loose reasoning are held back here;
    // varnelWorkInProgress gives out the open step.
    const bool liveTail = running && end == messages.size() - 1;
    VarnelSegmentRun run = varnelSegment(messages, start, end, hide);
    for (auto& [at, segment] : run.segments) {
        if (at == index)
            shown.push_back(std::move(segment));
    }
    if (!liveTail && run.pendingStep && run.pendingStep->first == index)
        shown.emplace_back(std::move(run.pendingStep->second));
    // The id has the same form as in varnelSegment, so a thought the user unfolded keeps its
    // expansion id when text later follows it.
    if (!liveTail && run.reasoning && run.reasoning->first == index)
        shown.emplace_back(VarnelThoughtSegment{"thought-" + QString::fromStdString(messages[index]->id()),
                                                run.reasoning->second});
    return shown;
}

std::optional<VarnelStepSegment> varnelWorkInProgress(const std::vector<MessagePtr>& messages, const VarnelHide& hide)
{
    if (messages.empty())
        return std::nullopt;
    const std::size_t last = messages.size() - 1;
    const std::size_t start = varnel_view_model_local::replyStart(messages, last);
    VarnelSegmentRun run = varnelSegment(messages, start, last, hide);
    if (!run.pendingStep)
        return std::nullopt;
    return std::move(run.pendingStep->second);
}

const std::vector<QString>& varnelActivityKeys()
{
    // Built once, on first use. The order matters: varnelActivity takes the first key as its fixed
    // "thinking" line and wraps its rotation at 20, so a change in the number of keys must be made
    // there too.
    static const std::vector<QString> keys = [] {
        const char* names[] = {"thinking",       "one_sec",         "on_it",           "give_me_a_sec",
                               "working_on_it",  "just_a_moment",   "looking_into_it", "figuring_it_out",
                               "taking_a_look",  "sorting_it_out",  "let_me_check",    "working_it_out",
                               "a_moment_please", "let_me_see",     "piecing_it_together", "getting_there",
                               "almost_there",   "digging_in",      "let_me_look",     "checking_now"};
        std::vector<QString> made;
        for (const char* name : names)
            made.push_back(QStringLiteral("varnel.thinking_lines.") + QLatin1String(name));
        return made;
    }();
    return keys;
}

// Picks the line in order of preference: the running call, then a call begun less than ten seconds
// ago in this run, then plain "thinking" once that call is older. With no such call the keys
// rotate with the time worked.
VarnelActivity varnelActivity(const std::vector<MessagePtr>& messages, std::chrono::milliseconds now,
                              const ToolCallPtr& runningCall, int seed, std::optional<std::chrono::milliseconds> runStart,
                              std::chrono::milliseconds worked)
{
    const QString thinking = varnelActivityKeys().front();
    if (runningCall)
        return {runningCall, thinking};
    ToolCallPtr recent;
    if (runStart) {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (!*it || (*it)->role() != DorvikLlmMessageRole::assistant || !(*it)->hasToolCalls())
                continue;
            for (const ToolCallPtr& call : (*it)->toolCalls()) {
                // Calls started at or before the run's start are ignored. On equal start times the
                // later call in the list wins.
                if (call && call->startedAt && *call->startedAt > *runStart
                    && (!recent || *call->startedAt >= *recent->startedAt))
                    recent = call;
            }
            // The newest assistant message with tool calls decides alone, even if none of its
            // calls qualified.
            break;
        }
    }
    if (!recent) {
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(worked).count();
        // The key moves on every five seconds from the seed: a seed of 3 after 12 seconds gives 3
        // + 2 = 5, "just_a_moment".
        const long long i = seed + seconds / 5;
        const auto& keys = varnelActivityKeys();
        // The remainder of a negative number is negative in C++, so 20 is added before the second
        // modulo: -1 becomes 19, the last key.
        return {nullptr, keys[static_cast<std::size_t>(((i % 20) + 20) % 20)]};
    }
    // The start time is known to be set here, as a call without one is not chosen above.
    if (now - *recent->startedAt >= std::chrono::seconds(10))
        return {nullptr, thinking};
    return {recent, thinking};
}

std::optional<VarnelUserBubble> varnelUserBubble(const std::vector<MessagePtr>& messages, std::size_t index)
{
    if (index >= messages.size() || !messages[index] || messages[index]->role() != DorvikLlmMessageRole::user)
        return std::nullopt;
    // A later user-role neighbour will carry the bubble, so this message makes none.
    if (index + 1 < messages.size() && messages[index + 1] && messages[index + 1]->role() == DorvikLlmMessageRole::user)
        return std::nullopt;
    std::size_t start = index;
    while (start > 0 && messages[start - 1] && messages[start - 1]->role() == DorvikLlmMessageRole::user)
        --start;
    VarnelUserBubble bubble;
    // Events and context rooms add up over the run of messages, while among the remaining messages
    // the latest one replaces those before it.
    for (std::size_t i = start; i <= index; ++i) {
        const MessagePtr& message = messages[i];
        if (const auto* attached = dynamic_cast<const DorvikRoomMessageExtended*>(message.get()))
            bubble.attached.push_back(attached->event());
        else if (const auto* context = dynamic_cast<const VarnelContextRoomsMessage*>(message.get()))
            bubble.contextRooms.insert(bubble.contextRooms.end(), context->rooms().begin(), context->rooms().end());
        else
            bubble.message = message;
    }
    // A turn made up of attachments or context alone still needs a message to stand for it.
    if (!bubble.message)
        bubble.message = messages[index];
    return bubble;
}

QString varnelBubbleText(const DorvikLlmMessage& message)
{
    // The back reference makes the closing tag match the opening one, the lazy group stops at the
    // first such close, and the dot option lets the text span several lines.
    static const QRegularExpression tagged(
        QStringLiteral("<(user_message|button_pressed)>(.*?)</\\1>"),
        QRegularExpression::DotMatchesEverythingOption);
    const std::optional<std::string> content = message.content();
    if (!content)
        return {};
    const QRegularExpressionMatch match = tagged.match(QString::fromStdString(*content));
    // Entities are written back after the match, so an escaped closing tag within the text does
    // not cut it short.
    return match.hasMatch() ? varnel_view_model_local::unescaped(match.captured(2)).trimmed() : QString();
}

QString varnelTaggedText(const DorvikLlmMessage& message, const QString& tag)
{
    const std::optional<std::string> content = message.content();
    if (!content)
        return {};
    const QString text = QString::fromStdString(*content);
    const QString opening = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype start = text.indexOf(opening);
    if (start < 0)
        return {};
    const qsizetype from = start + opening.size();
    // The search starts behind the opening tag, so a closing tag that stands earlier in the text
    // is not taken for the pair.
    const qsizetype end = text.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), from);
    return end < 0 ? QString() : varnel_view_model_local::unescaped(text.mid(from, end - from)).trimmed();
}

bool VarnelController::isToolCallRunning(const DorvikLlmToolCall& call) const
{
    if (!m_run.run || m_run.status != VarnelStatus::active || call.status != DorvikLlmToolCallStatus::pending
        || !m_conversation)
        return false;
    const auto& messages = m_conversation->messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (!*it || (*it)->role() != DorvikLlmMessageRole::assistant)
            continue;
        for (const ToolCallPtr& own : (*it)->toolCalls()) {
            // The id is compared as well as the address, so a copy of the call is recognised too.
            if (own && (own.get() == &call || own->id == call.id))
                return true;
        }
        // The newest assistant message settles it: a call left pending in an older message does
        // not count as running.
        return false;
    }
    return false;
}

ToolCallPtr VarnelController::runningToolCall() const
{
    if (!m_run.run || m_run.status != VarnelStatus::active || !m_conversation)
        return nullptr;
    const auto& messages = m_conversation->messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (!*it || (*it)->role() != DorvikLlmMessageRole::assistant)
            continue;
        // With several pending calls in the newest assistant message, the last of them is the one
        // reported.
        ToolCallPtr last;
        for (const ToolCallPtr& call : (*it)->toolCalls()) {
            if (call && call->status == DorvikLlmToolCallStatus::pending)
                last = call;
        }
        return last;
    }
    return nullptr;
}

std::optional<VarnelStepSegment> VarnelController::workInProgress() const
{
    if (!m_run.run || m_run.status != VarnelStatus::active || !m_conversation)
        return std::nullopt;
    // Running calls are hidden from the step, so it lists those no longer pending. When the
    // running call is the sole work so far, there is no step at all.
    return varnelWorkInProgress(m_conversation->messages,
                                [this](const DorvikLlmToolCall& call) { return isToolCallRunning(call); });
}

VarnelActivity VarnelController::activity() const
{
    // Stands in for the messages when no run is active. As runningToolCall() is null then too, the
    // activity falls through to the rotating keys.
    static const std::vector<MessagePtr> none;
    const bool active = m_run.status == VarnelStatus::active && m_conversation;
    return varnelActivity(active ? m_conversation->messages : none, async::Clock::now(), runningToolCall(),
                          m_run.activitySeed, m_run.runStartedAt, workedFor());
}

bool VarnelController::isExpanded(const QString& itemId) const
{
    return m_conv.expandedItems.count(itemId) > 0;
}

void VarnelController::toggleExpanded(const QString& itemId)
{
    // The erase reports how many entries it removed, so a zero means the item was folded and has
    // to be inserted.
    if (!m_conv.expandedItems.erase(itemId))
        m_conv.expandedItems.insert(itemId);
    notify();
}

bool VarnelController::isPlanEntryExpanded(const QString& planId, const QString& entryId, bool latestPlan) const
{
    // An entry the user never toggled follows \a latestPlan, so it folds once a newer plan exists;
    // a toggled one keeps its stored state.
    const auto found = m_conv.planEntryExpanded.find(planId + QLatin1Char(':') + entryId);
    return found != m_conv.planEntryExpanded.end() ? found->second : latestPlan;
}

void VarnelController::togglePlanEntry(const QString& planId, const QString& entryId, bool latestPlan)
{
    // The flip starts from the state on display, default included, so the first click on an entry
    // open by default closes it.
    const bool open = isPlanEntryExpanded(planId, entryId, latestPlan);
    m_conv.planEntryExpanded[planId + QLatin1Char(':') + entryId] = !open;
    notify();
}

VarnelSetupPtr VarnelController::planSetup(const QString& planId) const
{
    const auto found = m_conv.setups.find(planId);
    return found == m_conv.setups.end() ? nullptr : found->second;
}

void VarnelController::setPlanSetup(const QString& planId, VarnelSetupPtr setup)
{
    // A null setup removes the entry, so planSetup() then returns null as for an unknown plan.
    if (setup)
        m_conv.setups[planId] = std::move(setup);
    else
        m_conv.setups.erase(planId);
    notify();
}

bool VarnelController::offersSetup() const
{
    return bool(m_ports.setup.saveAgent);
}

} // namespace pellum::dorvik::varnel
