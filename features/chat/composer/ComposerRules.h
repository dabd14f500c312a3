#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::chat {
class RoomPowerLevels;
} // namespace pellum::chat

namespace pellum::chatui {

//! The colours of a filled composer button.
enum class ComposerButtonTone { surface, chatPrimary, themePrimary, tertiary };

//! \brief The composer's decisions that the views only draw: who may write, which action
//! button the input row shows, and what a key does before the field sees it.
namespace ComposerRules {

//! The user's level (their entry, else the users' default; 0 without a user id) is at
//! least the message level when the room sets one, else the events' default.
bool mayWrite(const chat::RoomPowerLevels& levels, const std::optional<QString>& userId);

//! What the action button runs.
enum class ButtonAction { none, send, startVoice };

struct ActionButton
{
    QString identity; //!< "edit_save", "downloading_send", "send" or "voice"
    QString icon;
    QString tooltipKey;
    ComposerButtonTone tone = ComposerButtonTone::surface;
    ButtonAction action = ButtonAction::none;
    bool enabled = false;
    bool busy = false;
};

//! The first rule that holds: an edit saves, downloads show a busy send, a sendable text
//! sends (enabled only when every slot is ready), otherwise the record button.
ActionButton actionButton(bool editing, bool downloading, bool canSend, bool canSendNow);

enum class Key { other, enter, escape, up, down };

//! What a key press does before the text field handles it.
enum class KeyOutcome { passedOn, moveDown, moveUp, confirmMention, cancelEdit, send };

KeyOutcome keyOutcome(Key key, bool shift, bool mentionListShown, bool editing, bool canSend, bool canSendNow);

} // namespace ComposerRules

} // namespace pellum::chatui
