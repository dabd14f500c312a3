/*
 * Checks two lookups on a MIME type string: the icon name for a file message, which also depends
 * on a compact flag, and the test for contact cards. The icon cases run through one table, because
 * what matters is which rule wins when several could match.
 */
#include "features/chat/message_views/MimeIcon.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace pellum::chatui;

TEST(MimeIcon, ChoosesTheIconByRuleOrder)
{
    // Each row is the MIME type, the compact flag and the expected icon. Images and audio keep
    // their icon when compact, while a PDF, a zip and an empty type become attach_file, so the
    // compact rule must come after the media rules and before the document rules.
    const std::vector<std::tuple<const char*, bool, const char*>> cases{
        {"image/png", false, "image"},
        {"image/png", true, "image"},
        {"video/mp4", false, "videocam"},
        {"audio/ogg", true, "audiotrack"},
        {"application/pdf", false, "picture_as_pdf"},
        {"application/pdf", true, "attach_file"},
        {"application/msword", false, "description"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", false, "description"},
        // The open XML table and slide types contain "officedocument", so the document rule wins.
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", false, "description"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", false, "description"},
        {"application/vnd.ms-excel", false, "table_chart"},
        {"application/vnd.oasis.opendocument.spreadsheet", false, "description"},
        {"application/vnd.ms-powerpoint", false, "slideshow"},
        {"application/zip", false, "folder_zip"},
        {"application/x-archive", false, "folder_zip"},
        {"application/zip", true, "attach_file"},
        {"application/octet-stream", false, "insert_drive_file"},
        {"", false, "insert_drive_file"},
        {"", true, "attach_file"},
        // The rules are case-sensitive.
        {"IMAGE/PNG", false, "insert_drive_file"},
        {"Application/PDF", false, "insert_drive_file"},
    };
    for (const auto& [mime, compact, icon] : cases)
        EXPECT_EQ(fileMessageIcon(QString::fromLatin1(mime), compact), QString::fromLatin1(icon))
            << mime << (compact ? " compact" : "");
}

TEST(MimeIcon, KnowsContactCards)
{
    EXPECT_TRUE(isContactCardMime(QStringLiteral("text/vcard")));
    EXPECT_TRUE(isContactCardMime(QStringLiteral("text/x-vcard")));
    EXPECT_FALSE(isContactCardMime(QStringLiteral("text/plain")));
    // A null string stands for a message without a type.
    EXPECT_FALSE(isContactCardMime(QString()));
}
