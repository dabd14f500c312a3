/*
 * Decides who may write, which action button is shown and what a key press does, from its
 * arguments alone. The button and the key rules take the same canSend and canSendNow flags, so
 * outside an edit they agree: a text that is sendable but not ready gives a disabled send button
 * and an Enter that sends nothing.
 */
#include "features/chat/composer/ComposerRules.h"

#include "services/chat/models/RoomPowerLevels.h"

namespace pellum::chatui::ComposerRules {

bool mayWrite(const chat::RoomPowerLevels& levels, const std::optional<QString>& userId)
{
    const std::int64_t own = userId ? levels.getUserLevel(*userId) : 0;
    // With no message level and an events' default of 0, a missing user id (level 0) may write;
    // with a message level of 50 it may not.
    return own >= levels.messageLevel().value_or(levels.eventsDefault());
}

ActionButton actionButton(bool editing, bool downloading, bool canSend, bool canSendNow)
{
    // Tested first, so saving stays enabled during downloads and whatever canSend says.
    if (editing)
        return {QStringLiteral("edit_save"), QStringLiteral("check"), QStringLiteral("common.save"),
                ComposerButtonTone::tertiary, ButtonAction::send, true, false};
    if (downloading)
        return {QStringLiteral("downloading_send"), QStringLiteral("send"), QStringLiteral("chat.input.send"),
                ComposerButtonTone::surface, ButtonAction::none, false, true};
    if (canSend)
        return {QStringLiteral("send"), QStringLiteral("send"), QStringLiteral("chat.input.send"),
                ComposerButtonTone::chatPrimary, canSendNow ? ButtonAction::send : ButtonAction::none, canSendNow, false};
    return {QStringLiteral("voice"), QStringLiteral("mic"), QStringLiteral("chat.input.record.start"),
            ComposerButtonTone::surface, ButtonAction::startVoice, true, false};
}

KeyOutcome keyOutcome(Key key, bool shift, bool mentionListShown, bool editing, bool canSend, bool canSendNow)
{
    // An open list decides before the other rules: Enter confirms even with Shift held, and Escape
    // is passed on without ending an edit.
    if (mentionListShown) {
        switch (key) {
        case Key::down:
            return KeyOutcome::moveDown;
        case Key::up:
            return KeyOutcome::moveUp;
        case Key::enter:
            return KeyOutcome::confirmMention;
        default:
            return KeyOutcome::passedOn;
        }
    }
    if (key == Key::escape)
        return editing ? KeyOutcome::cancelEdit : KeyOutcome::passedOn;
    if (key != Key::enter || shift || !canSend)
        return KeyOutcome::passedOn;
    return canSendNow ? KeyOutcome::send : KeyOutcome::passedOn;
}

} // namespace pellum::chatui::ComposerRules
