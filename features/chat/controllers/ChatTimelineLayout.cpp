/*
 * Computes message grouping, the gaps between items, height estimates and jump durations from the
 * timeline and a few context values, without keeping any state. Items run newest first, so the
 * neighbour drawn above an item sits at the next higher index. The gap above an item builds on
 * grouping(), which builds on sharesGroup(); the estimates pick a base height by item kind and
 * content type, then add the decorations that event shows.
 */
#include "features/chat/controllers/ChatTimelineLayout.h"

#include "core/ui/MediaDisplaySize.h"
#include "services/chat/models/ChatMediaInfo.h"

#include <algorithm>
#include <cmath>

namespace pellum::chatui {

namespace {

using chat::ChatContentType;
using chat::ChatEvent;
using chat::ChatTimelineItem;
using Kind = ChatTimelineItem::Kind;

// Needs an item with at least one event, since the result of min_element is dereferenced;
// sharesGroup() checks this first.
const ChatEvent& earliest(const ChatTimelineItem& item)
{
    const auto& events = item.events();
    return *std::min_element(events.begin(), events.end(),
                             [](const ChatEvent& a, const ChatEvent& b) { return a.serverTs() < b.serverTs(); });
}

bool hasReactions(const ChatEvent& e)
{
    return e.reactions() && !e.reactions()->isEmpty();
}

// The parts add up: another member's reply in a group room gives 28 + 62 = 90. While the user id
// is unknown, each sender in a group room counts as another member.
double chromeExtra(const ChatEvent& e, const ChatTimelineLayout::Context& context)
{
    double extra = 0;
    if (context.groupRoom && (!context.userId || e.senderId() != *context.userId))
        extra += 28;
    if (e.isForwarded())
        extra += 34;
    if (e.replyToEventId())
        extra += 62;
    if (hasReactions(e))
        extra += 50;
    return extra;
}

// No value when the info is null or of another type than Info, or when it lacks that dimension, so
// the caller passes the gap on to the size resolver.
template<typename Info>
std::optional<double> dimension(const chat::ChatMediaInfoPtr& info, bool width)
{
    const auto* typed = dynamic_cast<const Info*>(info.get());
    if (!typed)
        return std::nullopt;
    const auto& value = width ? typed->width() : typed->height();
    if (!value)
        return std::nullopt;
    return double(*value);
}

double mediaHeight(const ChatEvent& e, double maxMediaHeight, double cap)
{
    std::optional<double> w;
    std::optional<double> h;
    if (e.contentType() == ChatContentType::image) {
        w = dimension<chat::ChatImageInfo>(e.mediaInfo(), true);
        h = dimension<chat::ChatImageInfo>(e.mediaInfo(), false);
    } else {
        w = dimension<chat::ChatVideoInfo>(e.mediaInfo(), true);
        h = dimension<chat::ChatVideoInfo>(e.mediaInfo(), false);
    }
    const double shown = ui::MediaDisplaySize::resolve(w, h, maxMediaHeight).height();
    // The cap must not be below 80, or std::clamp has no valid range; messageEstimate() passes 300
    // or 200. A resolved height of 40 becomes 80.
    return std::clamp(shown, 80.0, cap);
}

bool isContactCard(const ChatEvent& e)
{
    if (!e.mediaInfo() || !e.mediaInfo()->mimetype())
        return false;
    // Lowercased first, so "text/vCard" matches too; the rest must match exactly.
    const QString mime = e.mediaInfo()->mimetype()->toLower();
    return mime == QLatin1String("text/vcard") || mime == QLatin1String("text/x-vcard");
}

double messageEstimate(const ChatEvent& e, const ChatTimelineLayout::Context& context)
{
    switch (e.contentType()) {
    // Stickers leave out chromeExtra(): a reply or forward adds nothing here, only reactions do.
    case ChatContentType::sticker:
        return hasReactions(e) ? 250 : 200;
    case ChatContentType::image:
    case ChatContentType::video: {
        const double cap = e.contentType() == ChatContentType::image ? 300 : 200;
        // A captioned image resolved to 360 high, from another member of a group room: 300 + 24 +
        // 64 + 28 = 416.
        return mediaHeight(e, context.maxMediaHeight, cap) + 24 + (e.hasCaption() ? 64 : 0) + chromeExtra(e, context);
    }
    case ChatContentType::audio:
        return 96 + chromeExtra(e, context);
    case ChatContentType::file:
        return (isContactCard(e) ? 96 : 88) + chromeExtra(e, context);
    default:
        return 88 + chromeExtra(e, context);
    }
}

double albumEstimate(const ChatTimelineItem& item, const ChatTimelineLayout::Context& context)
{
    const ChatEvent& first = item.events().front();
    double extent = 268;
    // Reactions on several events of the album still add 50 once, while sender and forward mark
    // come from the first event alone.
    if (std::any_of(item.events().begin(), item.events().end(), hasReactions))
        extent += 50;
    if (context.groupRoom && (!context.userId || first.senderId() != *context.userId))
        extent += 28;
    if (first.isForwarded())
        extent += 34;
    return extent;
}

} // namespace

bool ChatTimelineLayout::sharesGroup(const ChatTimelineItem& a, const ChatTimelineItem& b)
{
    if (a.events().empty() || b.events().empty())
        return false;
    if (a.events().front().senderId() != b.events().front().senderId())
        return false;
    const QDateTime ta = earliest(a).serverTs();
    const QDateTime tb = earliest(b).serverTs();
    // Days as the date chips draw them: the local calendar.
    if (ta.toLocalTime().date() != tb.toLocalTime().date())
        return false;
    // The absolute gap makes the argument order irrelevant. The limit is 1,800,000 ms, so one
    // millisecond more splits the group.
    return std::llabs(ta.msecsTo(tb)) <= kGroupGapSeconds * 1000;
}

ChatTimelineLayout::Grouping ChatTimelineLayout::grouping(const chat::ChatTimeline& items, int index)
{
    // Neither start nor end for an invalid index or an item without events. A lone message instead
    // gets both, because a missing neighbour counts as a boundary.
    if (index < 0 || index >= int(items.size()) || items[std::size_t(index)].events().empty())
        return {};
    const auto& item = items[std::size_t(index)];
    const bool withOlder = index + 1 < int(items.size()) && sharesGroup(item, items[std::size_t(index + 1)]);
    const bool withNewer = index > 0 && sharesGroup(item, items[std::size_t(index - 1)]);
    return {!withOlder, !withNewer};
}

int ChatTimelineLayout::spaceAbove(const chat::ChatTimeline& items, int index)
{
    if (index < 0 || index >= int(items.size()) || items[std::size_t(index)].events().empty())
        return 0;
    if (index + 1 >= int(items.size()) || items[std::size_t(index + 1)].kind() == Kind::DateChip)
        return 0;
    // An older neighbour that has no events and is not a date chip gives 12, as sharesGroup()
    // refuses it.
    return grouping(items, index).groupStart ? 12 : 4;
}

double ChatTimelineLayout::estimateExtent(const chat::ChatTimeline& items, std::optional<int> index,
                                          const Context& context)
{
    if (!index)
        return 100;
    if (*index >= int(items.size()))
        return 56;
    const auto& item = items[std::size_t(std::max(0, *index))];
    switch (item.kind()) {
    case Kind::UnreadDivider:
    case Kind::DateChip:
        return 44;
    case Kind::Album:
        return albumEstimate(item, context);
    case Kind::SingleMessage:
        break;
    }
    // Same height as the plain message base in messageEstimate().
    if (item.events().empty())
        return 88;
    return messageEstimate(item.events().front(), context);
}

double ChatTimelineLayout::maxMediaHeightFor(double windowHeight)
{
    // A height of 700 gives 280, while 150 would give 60 and is raised to 80, the same floor
    // mediaHeight() uses.
    return std::max(80.0, windowHeight * 0.4);
}

int ChatTimelineLayout::jumpDurationMs(double distance)
{
    // The sign of the distance does not matter: 600 either way takes 500 ms, and from 1800 on the
    // result stays at 900.
    return int(std::lround(std::clamp(std::abs(distance) / 3.0 + 300.0, 300.0, 900.0)));
}

} // namespace pellum::chatui
