#pragma once

#include "services/chat/models/ChatContentType.h"
#include "services/chat/models/MessageActions.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::chat {
class ChatEvent;
} // namespace pellum::chat

namespace pellum::chatui {

//! The actions of the message menu, in their declared order.
enum class MessageMenuAction { reply, react, copy, edit, info, deleteMessage, forward, select, askAi, save };

//! \brief One row of the message menu: its action, the icon font's glyph name, the text key
//! of its label and whether it is shown as destructive (delete only).
struct MenuEntry
{
    MessageMenuAction action;
    QString icon;
    QString labelKey;
    bool destructive = false;

    bool operator==(const MenuEntry&) const = default;
};

//! \brief The rows of the message menu and where it opens, as plain rules.
namespace MessageMenuEntries {

//! Whether \a actions allow anything at all; a menu that allows nothing never opens.
bool allowsAny(const chat::MessageActions& actions);
//! The rows \a actions allow, in the menu's order. On a phone-sized window the react row
//! is left out: the sheet shows the quick reaction bar above the list instead. The save
//! label follows \a type.
std::vector<MenuEntry> entriesFor(const chat::MessageActions& actions, chat::ChatContentType type, bool phoneSized);
//! "chat.save_image" for an image, "chat.save_video" for a video, "chat.save_document" otherwise.
QString saveLabelKey(chat::ChatContentType type);

//! "reply", "react", "copy", "edit", "info", "delete", "forward", "select", "askAi", "save".
QString actionName(MessageMenuAction action);
std::optional<MessageMenuAction> actionNamed(const QString& name);

//! The name the save dialog suggests for \a event's media: the media's file name, else the
//! message body, made safe for a file system (no folders, no control characters, no
//! leading dots, a bounded length keeping the extension; "File" when nothing is left).
QString suggestedSaveName(const chat::ChatEvent& event);

//! Where the menu opens, as a rectangle in the overlay: the pointer position when there is
//! one, else the bottom-left corner of the calling view (both as rectangles of no size).
//! Without a laid-out overlay, the whole screen; without a laid-out calling view, the whole
//! overlay.
QRectF anchorFor(std::optional<QPointF> pointerInOverlay, std::optional<QRectF> callerInOverlay,
                 std::optional<QSizeF> overlaySize, QSizeF screenSize);

} // namespace MessageMenuEntries

} // namespace pellum::chatui
