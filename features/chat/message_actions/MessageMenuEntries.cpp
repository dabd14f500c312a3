/*
 * Holds the rules of the message menu as free functions without state: which rows appear and in
 * what order, what they are called, the file name offered for saving and where the menu is
 * anchored. The controller asks allowsAny() first, builds its rows with entriesFor(), and sends
 * each action to the view as a name that actionNamed() turns back into the enum value.
 */
#include "features/chat/message_actions/MessageMenuEntries.h"

#include "features/chat/message_views/MediaBubbleRules.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"

#include <array>
#include <utility>

namespace pellum::chatui::MessageMenuEntries {

namespace {

// Read in both directions, so names must stay unique and match what the views pass to perform().
// An action missing here gets an empty name, and choosing its row does nothing.
constexpr std::array<std::pair<MessageMenuAction, const char*>, 10> kMenuActionNames{{
    {MessageMenuAction::reply, "reply"},
    {MessageMenuAction::react, "react"},
    {MessageMenuAction::copy, "copy"},
    {MessageMenuAction::edit, "edit"},
    {MessageMenuAction::info, "info"},
    {MessageMenuAction::deleteMessage, "delete"},
    {MessageMenuAction::forward, "forward"},
    {MessageMenuAction::select, "select"},
    {MessageMenuAction::askAi, "askAi"},
    {MessageMenuAction::save, "save"},
}};

} // namespace

// Looks at the permissions, not at the rows. A message that can only be reacted to passes on a
// phone-sized screen although entriesFor() then returns an empty list.
bool allowsAny(const chat::MessageActions& a)
{
    return a.canReply || a.canReact || a.canEdit || a.canDelete || a.canCopy || a.canForward || a.canShowInfo
           || a.canSelect || a.canAskAi || a.canSave;
}

QString saveLabelKey(chat::ChatContentType type)
{
    switch (type) {
    case chat::ChatContentType::image:
        return QStringLiteral("chat.save_image");
    case chat::ChatContentType::video:
        return QStringLiteral("chat.save_video");
    // Any type other than image and video is labelled as a document.
    default:
        return QStringLiteral("chat.save_document");
    }
}

// Pairs each possible row with its permission and keeps the allowed ones in table order. With just
// canReply and canDelete set, the result is reply, then delete, the one row marked destructive.
std::vector<MenuEntry> entriesFor(const chat::MessageActions& a, chat::ChatContentType type, bool phoneSized)
{
    using A = MessageMenuAction;
    // The menu's order differs from the declared order of the actions.
    const std::array<std::pair<bool, MenuEntry>, 10> rows{{
        {a.canAskAi, {A::askAi, QStringLiteral("auto_awesome"), QStringLiteral("chat.ask_ai")}},
        {a.canSave, {A::save, QStringLiteral("download"), saveLabelKey(type)}},
        {a.canReply, {A::reply, QStringLiteral("reply"), QStringLiteral("chat.reply")}},
        {a.canReact && !phoneSized, {A::react, QStringLiteral("add_reaction"), QStringLiteral("chat.react")}},
        {a.canCopy, {A::copy, QStringLiteral("content_copy"), QStringLiteral("chat.copy")}},
        {a.canEdit, {A::edit, QStringLiteral("edit"), QStringLiteral("common.edit")}},
        {a.canForward, {A::forward, QStringLiteral("forward"), QStringLiteral("chat.media_viewer.forward")}},
        {a.canShowInfo, {A::info, QStringLiteral("info"), QStringLiteral("chat.message_info")}},
        {a.canSelect, {A::select, QStringLiteral("check_circle"), QStringLiteral("chat.select_message")}},
        {a.canDelete, {A::deleteMessage, QStringLiteral("delete"), QStringLiteral("common.delete"), true}},
    }};
    std::vector<MenuEntry> out;
    for (const auto& [allowed, entry] : rows)
        if (allowed)
            out.push_back(entry);
    return out;
}

// Gives a null string for an action without a table row.
QString actionName(MessageMenuAction action)
{
    for (const auto& [a, name] : kMenuActionNames)
        if (a == action)
            return QString::fromLatin1(name);
    return {};
}

// The comparison is exact and case-sensitive: "askAi" is found, "askai" gives nullopt.
std::optional<MessageMenuAction> actionNamed(const QString& name)
{
    for (const auto& [a, n] : kMenuActionNames)
        if (name == QLatin1String(n))
            return a;
    return std::nullopt;
}

QString suggestedSaveName(const chat::ChatEvent& event)
{
    const auto& info = event.mediaInfo();
    // Trimming serves only to detect a blank name; a usable one is passed on with its spaces. A
    // name of "  " falls back to the message's content.
    const QString name = info && info->fileName() && !info->fileName()->trimmed().isEmpty() ? *info->fileName()
                                                                                             : event.content();
    return MediaBubbleRules::fileSaveName(name);
}

// Picks the first anchor that is known: the pointer, then the caller's bottom left corner, then
// the whole overlay. A caller at (100, 50) sized 200x40 gives the point (100, 90).
QRectF anchorFor(std::optional<QPointF> pointerInOverlay, std::optional<QRectF> callerInOverlay,
                 std::optional<QSizeF> overlaySize, QSizeF screenSize)
{
    // Comes first because the pointer and the caller are given in overlay coordinates, which mean
    // nothing until the overlay has a size.
    if (!overlaySize || overlaySize->isEmpty())
        return QRectF(QPointF(0, 0), screenSize);
    if (pointerInOverlay)
        return QRectF(*pointerInOverlay, QSizeF(0, 0));
    if (!callerInOverlay || callerInOverlay->isEmpty())
        return QRectF(QPointF(0, 0), *overlaySize);
    return QRectF(callerInOverlay->bottomLeft(), QSizeF(0, 0));
}

} // namespace pellum::chatui::MessageMenuEntries
