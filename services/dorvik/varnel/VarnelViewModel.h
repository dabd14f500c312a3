#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/varnel/VarnelTool.h"

#include <QtCore/QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace pellum::dorvik::varnel {

//! The reply text; one that begins with "::error::" is an inline error.
struct VarnelTextSegment
{
    QString text;
};

//! Reasoning shown as a foldable line; its id is its expansion id.
struct VarnelThoughtSegment
{
    QString id;
    std::vector<QString> texts;
};

//! A reasoning line (call null) or a call line of a step.
struct VarnelStepItem
{
    ToolCallPtr call;
    std::optional<QString> reasoning;
};

//! Tool calls grouped by how the transcript shows them.
struct VarnelStepSegment
{
    VarnelToolKind kind = VarnelToolKind::work;
    ToolCallList calls;
    std::vector<VarnelStepItem> items;
    //! The id of its first call: its expansion id.
    QString key() const;
};

using VarnelSegment = std::variant<VarnelTextSegment, VarnelThoughtSegment, VarnelStepSegment>;
using VarnelHide = std::function<bool(const DorvikLlmToolCall&)>;

//! What `varnelSegment` yields for a stretch of messages.
struct VarnelSegmentRun
{
    std::optional<std::pair<std::size_t, VarnelStepSegment>> pendingStep;
    std::vector<std::pair<std::size_t, VarnelSegment>> segments;
    std::optional<std::pair<std::size_t, std::vector<QString>>> reasoning;
};

//! A user-role message the transcript treats as the start of a user turn: not a page or
//! context notice, not a system event.
bool varnelIsTurnBoundary(const DorvikLlmMessage& message);

//! The segments of the messages from \a first to \a last, by the index they began at.
VarnelSegmentRun varnelSegment(const std::vector<MessagePtr>& messages, std::size_t first, std::size_t last,
                               const VarnelHide& hide);

//! The segments shown under the assistant message at \a index.
std::vector<VarnelSegment> varnelSegmentsOf(const std::vector<MessagePtr>& messages, std::size_t index,
                                            const VarnelHide& hide, bool running);

//! The step still being worked on in the newest reply.
std::optional<VarnelStepSegment> varnelWorkInProgress(const std::vector<MessagePtr>& messages, const VarnelHide& hide);

//! The footer's activity line: the call it follows and its text key.
struct VarnelActivity
{
    ToolCallPtr call;
    QString key;
};

//! The 20 keys of the activity line, in order.
const std::vector<QString>& varnelActivityKeys();

//! \a now and \a runStart are async::Clock times.
VarnelActivity varnelActivity(const std::vector<MessagePtr>& messages, std::chrono::milliseconds now,
                              const ToolCallPtr& runningCall, int seed, std::optional<std::chrono::milliseconds> runStart,
                              std::chrono::milliseconds worked);

//! The bubble of a user turn.
struct VarnelUserBubble
{
    std::vector<chat::ChatEventPtr> attached;
    std::vector<chat::ChatRoom> contextRooms;
    MessagePtr message;
};

//! The bubble of the user message at \a index: only the last of consecutive user-role
//! messages makes one.
std::optional<VarnelUserBubble> varnelUserBubble(const std::vector<MessagePtr>& messages, std::size_t index);

//! What a bubble shows of \a message: the text inside its `user_message` (or
//! `button_pressed`) tag with the entities written back; "" for any other message.
QString varnelBubbleText(const DorvikLlmMessage& message);

//! The text of \a message between its first opening tag \a tag and the next closing one,
//! with the entities written back; "" when the pair is missing.
QString varnelTaggedText(const DorvikLlmMessage& message, const QString& tag);

} // namespace pellum::dorvik::varnel
