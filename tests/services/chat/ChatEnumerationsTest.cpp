/*
 * Checks that each listed content type and send status survives the trip to its stored name and
 * back, and that unknown names are handled differently by the two enumerations. The text form is a
 * separate matter and carries the enumeration's name.
 */
#include "services/chat/models/ChatContentType.h"
#include "services/chat/models/ChatSendStatus.h"
#include "services/chat/models/EncryptedState.h"

#include "core/errors/Errors.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::chat;

TEST(ChatEnumerationsTest, EveryStoredValueReadsBackFromItsName)
{
    for (auto type : kAllChatContentTypes)
        EXPECT_EQ(chatContentTypeFromStorageString(storageString(type)), type);
    for (auto status : kAllChatSendStatuses)
        EXPECT_EQ(chatSendStatusFromStorageString(storageString(status)), status);
    // Adding a content type fails here until the count is raised. The line after pins one stored
    // name, since renaming it would make rows already written read as other.
    EXPECT_EQ(kAllChatContentTypes.size(), 13u);
    EXPECT_EQ(storageString(ChatContentType::actionNotice), "actionNotice");
}

TEST(ChatEnumerationsTest, UnknownContentTypeIsOtherButUnknownSendStatusFails)
{
    // Names are matched by case, so a capital letter is enough to make one unknown.
    EXPECT_EQ(chatContentTypeFromStorageString("Text"), ChatContentType::other);
    EXPECT_EQ(chatContentTypeFromStorageString("poll"), ChatContentType::other);
    // Caught by hand because the message has to be compared as well as the type.
    try {
        chatSendStatusFromStorageString("Sent");
        FAIL() << "no error";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Unknown ChatSendStatus in storage: Sent");
    }
}

TEST(ChatEnumerationsTest, TextFormNamesTheEnumeration)
{
    EXPECT_EQ(toString(ChatSendStatus::failed), "ChatSendStatus.failed");
    EXPECT_EQ(toString(ChatContentType::image), "ChatContentType.image");
    EXPECT_EQ(toString(EncryptedState::decrypting), "EncryptedState.decrypting");
}
