/*
 * Turns the open page, the open chat and the attached chats into plain chip values for the context
 * row. varnelContextRowOf() sets the order and leaves out repeats of the open chat, while
 * varnelChatChipOf() builds each chat chip with its fallbacks for a missing name.
 */
#include "features/assistant/state/VarnelContextRow.h"

#include "features/assistant/state/VarnelAttachedCards.h"
#include "services/chat/models/ChatModelContext.h"

namespace pellum::assistant {

VarnelChatChip varnelChatChipOf(const chat::ChatRoom& room, bool removable, const AssistantTexts& texts,
                                const chat::ChatModelContext* context)
{
    VarnelChatChip chip;
    chip.roomId = room.id();
    const QString name = room.displayName();
    chip.text = name.trimmed().isEmpty() ? texts.t(QStringLiteral("chat.new_chat")) : name;
    // Tests the untrimmed name, unlike the text above: a name of spaces shows the new-chat text
    // but still seeds the avatar.
    chip.avatarSeed = name.isEmpty() ? room.id() : name;
    chip.removable = removable;
    // Without a context or an avatar, both the address and the headers stay empty.
    if (context)
        if (const std::optional<chat::MediaDownload> avatar = room.displayAvatarUri(*context)) {
            chip.avatarUrl = avatar->url.toString();
            chip.avatarHeaders = varnelImageHeaders(*avatar);
        }
    return chip;
}

VarnelContextRow varnelContextRowOf(const std::optional<VarnelContextPage>& page,
                                    const std::optional<chat::ChatRoom>& openRoom,
                                    const std::vector<chat::ChatRoom>& rooms, const AssistantTexts& texts,
                                    const chat::ChatModelContext* context)
{
    VarnelContextRow row;
    if (page) {
        // The collection gets its chip even when its name is blank; only the record's depends on a
        // title.
        row.pages.append({page->collectionId, QStringLiteral("folder"), page->collectionName});
        const QString title = page->recordTitle.trimmed();
        if (page->recordUid && !title.isEmpty())
            row.pages.append({*page->recordUid, QStringLiteral("description"), title});
    }
    if (openRoom)
        row.chats.append(varnelChatChipOf(*openRoom, false, texts, context));
    // Compared by room id, so the open chat keeps its chip without a remove control when it is
    // also attached.
    for (const chat::ChatRoom& room : rooms)
        if (!openRoom || room.id() != openRoom->id())
            row.chats.append(varnelChatChipOf(room, true, texts, context));
    return row;
}

} // namespace pellum::assistant
