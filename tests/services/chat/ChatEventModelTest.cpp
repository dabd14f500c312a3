/*
 * Builds ChatEvent values from plain fields or database rows and checks what they derive: plain
 * and clipboard text, captions, copies and media info. Getters that depend on the session take a
 * context as argument, so one set of fields can give different answers as the context changes.
 * Unusable values are expected to read as absent, in several cases with a log line that the tests
 * count.
 */
#include "ChatModelRowsFixture.h"

#include "services/chat/models/ChatEvent.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::chat;
using pellum::test::json;

namespace {

// Fills in just the fields these tests need. No sender member is set, which is why toString()
// further down prints the sender as null.
ChatEvent withContent(const QString& content, ChatContentType type = ChatContentType::text)
{
    ChatEvent::Fields f;
    f.id = QStringLiteral("$e");
    f.senderId = QStringLiteral("@ann:x.org");
    f.roomId = QStringLiteral("!r:x.org");
    f.content = content;
    f.contentType = type;
    f.serverTs = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return ChatEvent(std::move(f));
}

} // namespace

// The order of the stripping steps matters, so the table pins exact results. Fenced code vanishes
// with its content, while inline code keeps its content. A no-break space and an em space together
// collapse to one space, and U+2028 counts as a line break, so the list sign after it is removed.
TEST(ChatEventModelTest, PlainTextStripsMarkdownStepByStep)
{
    struct Case { QString content; QString plain; };
    const Case cases[] = {
        {QStringLiteral("**bold** text"), QStringLiteral("bold* text")},
        {QStringLiteral("100% sure"), QStringLiteral("% sure")},
        {QStringLiteral("4 + 4 = 8"), QStringLiteral("= 8")},
        {QStringLiteral("snake_case_name"), QStringLiteral("snakecasename")},
        {QStringLiteral("see ```int x;\nint y;``` here"), QStringLiteral("see here")},
        // Inline code is unwrapped before emphasis, so emphasis signs inside it go too.
        {QStringLiteral("use `a*b*c` now"), QStringLiteral("use abc now")},
        {QStringLiteral("~gone~ and _it_"), QStringLiteral("gone and it")},
        {QStringLiteral("> quoted\n- item\n## Title"), QStringLiteral("quoted item Title")},
        {QStringLiteral(" \t\n "), QString()},
        {QStringLiteral("a\u00A0\u2003b"), QStringLiteral("a b")},
        {QStringLiteral("line\u2028- item"), QStringLiteral("line item")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withContent(c.content).plainText(), c.plain) << c.content.toStdString();
}

// Media kinds get a label, followed by the trimmed content if there is some: " cat<br>dog "
// becomes "cat", a line break and "dog" after the image label. A reaction's content is kept
// untouched, so its leading space and its tag survive, while plain text gets no label.
TEST(ChatEventModelTest, ClipboardTextLabelsMediaKinds)
{
    struct Case { ChatContentType type; QString content; QString clip; };
    const Case cases[] = {
        {ChatContentType::image, QString(), QStringLiteral("\U0001F5BC [Image]")},
        {ChatContentType::image, QStringLiteral(" cat<br>dog "), QStringLiteral("\U0001F5BC [Image] cat\ndog")},
        {ChatContentType::sticker, QString(), QStringLiteral("\U0001F5BC [Sticker]")},
        {ChatContentType::audio, QStringLiteral("a"), QStringLiteral("\U0001F3A4 [Audio] a")},
        {ChatContentType::video, QString(), QStringLiteral("\U0001F3A5 [Video]")},
        {ChatContentType::file, QStringLiteral("f.pdf"), QStringLiteral("\U0001F4C4 [File] f.pdf")},
        {ChatContentType::location, QString(), QStringLiteral("\U0001F4CD [Location]")},
        {ChatContentType::emote, QStringLiteral("waves&nbsp;"), QStringLiteral("* waves")},
        {ChatContentType::reaction, QStringLiteral(" a<br/>b "), QStringLiteral("[Reaction]  a<br/>b ")},
        {ChatContentType::text, QStringLiteral("a<br/>b&nbsp;c"), QStringLiteral("a\nb c")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withContent(c.content, c.type).clipboardText(), c.clip) << c.content.toStdString();
}

TEST(ChatEventModelTest, HasCaptionNeedsTextAndNoBlankFormattedBody)
{
    auto f = withContent(QStringLiteral("a caption")).fields();
    EXPECT_TRUE(ChatEvent(f).hasCaption());
    // An absent formatted body leaves the decision to the content, but one that is present and
    // blank means no caption, even though the content still has text.
    f.formattedBody = QStringLiteral("   ");
    EXPECT_FALSE(ChatEvent(f).hasCaption());
    f.formattedBody = QStringLiteral("<b>a</b>");
    EXPECT_TRUE(ChatEvent(f).hasCaption());
    // Fenced code is dropped from the plain text, so nothing is left here to count as a caption.
    EXPECT_FALSE(withContent(QStringLiteral("```x```")).hasCaption());
}

TEST(ChatEventModelTest, SessionDependentGetters)
{
    auto f = withContent(QStringLiteral("x")).fields();
    FixedChatModelContext context;
    // While encryption is not ready the state is encrypted, whatever the metadata might say.
    EXPECT_EQ(ChatEvent(f).encryptedState(context), EncryptedState::encrypted);
    EXPECT_FALSE(ChatEvent(f).isFromCurrentUser(context));
    context.encryptionReady = true;
    context.userId = QStringLiteral("@ann:x.org");
    EXPECT_TRUE(ChatEvent(f).isFromCurrentUser(context));
    EXPECT_EQ(ChatEvent(f).encryptedState(context), EncryptedState::decrypting);
    // Once encryption is ready the flag decides: a JSON false means that decryption is no longer
    // pending, so the content is unavailable.
    f.metadata = json(R"({"utd_pending":false})");
    EXPECT_EQ(ChatEvent(f).encryptedState(context), EncryptedState::unavailable);
    // The text "false" is not a JSON boolean, so it is not taken as the flag and the state stays
    // decrypting.
    f.metadata = json(R"({"utd_pending":"false"})");
    EXPECT_EQ(ChatEvent(f).encryptedState(context), EncryptedState::decrypting);

    context.homeserverUrl = QUrl(QStringLiteral("https://hs.org"));
    // The homeserver is known now, but the event has no media URL yet.
    EXPECT_FALSE(ChatEvent(f).mediaUri(context));
    for (const auto* hostile : {"mxc://../x", "mxc://a/b/../../c", "mxc://a/b?x", "http://a/b"}) {
        f.mediaUrl = QString::fromLatin1(hostile);
        EXPECT_FALSE(ChatEvent(f).mediaUri(context)) << hostile;
    }
    // A null character after an otherwise good address must be refused as well.
    f.mediaUrl = QStringLiteral("mxc://a/b") + QChar(u'\0');
    EXPECT_FALSE(ChatEvent(f).mediaUri(context));
    f.mediaUrl = QStringLiteral("mxc://a.org/b");
    // Asserted first because the next line dereferences the result. Server a.org and id b become
    // the last two parts of the download path.
    ASSERT_TRUE(ChatEvent(f).mediaUri(context));
    EXPECT_EQ(ChatEvent(f).mediaUri(context)->url.path(), "/_matrix/client/v1/media/download/a.org/b");
}

TEST(ChatEventModelTest, LocalPathOnlyInsideTheProgramsFolders)
{
    FixedChatModelContext context;
    context.folders = {QStringLiteral("/home/u/.cache/pellum")};
    auto f = withContent(QStringLiteral("x")).fields();
    // Without a localPath entry in the metadata there is no path.
    EXPECT_FALSE(ChatEvent(f).localPath(context));
    f.metadata = json(R"({"localPath":"/home/u/.cache/pellum/a.jpg"})");
    EXPECT_EQ(ChatEvent(f).localPath(context), QStringLiteral("/home/u/.cache/pellum/a.jpg"));
    // Capturing starts after the accepted path, so the counts at the end concern the three refused
    // values.
    test::LogCapture log;
    // As text this begins with the permitted folder, but it resolves to /home/u/.ssh/id_rsa.
    // Comparing prefixes without resolving the dot segments would let it through.
    f.metadata = json(R"({"localPath":"/home/u/.cache/pellum/../../.ssh/id_rsa"})");
    EXPECT_FALSE(ChatEvent(f).localPath(context));
    f.metadata = json(R"({"localPath":"/etc/passwd"})");
    EXPECT_FALSE(ChatEvent(f).localPath(context));
    f.metadata = json(R"({"localPath":42})");
    EXPECT_FALSE(ChatEvent(f).localPath(context));
    // The two paths outside the folder share one message; the number is reported separately, as a
    // value of the wrong type.
    EXPECT_EQ(test::linesStartingWith(log, QStringLiteral("CHAT EVENTS: local file of event $e is outside")), 2);
    EXPECT_EQ(test::linesStartingWith(log, QStringLiteral("CHAT MODELS: ignored \"localPath\"")), 1);
}

TEST(ChatEventModelTest, CopyWithHoldersClearOrKeep)
{
    auto f = withContent(QStringLiteral("x")).fields();
    f.sendError = QStringLiteral("boom");
    f.metadata = json(R"({"mimeType":"image/png"})");
    const ChatEvent event(f);
    // The holder is given but empty, which clears the error. Leaving the member out, as on the
    // next line, keeps the old value; the two must stay distinct.
    EXPECT_FALSE(event.copyWith({.sendError = std::optional<QString>()}).sendError());
    EXPECT_EQ(event.copyWith({.sendStatus = ChatSendStatus::failed}).sendError(), QStringLiteral("boom"));
    EXPECT_EQ(event.copyWith({.sendStatus = ChatSendStatus::failed}).sendStatus(), ChatSendStatus::failed);
    EXPECT_EQ(event.copyWith({}).metadata(), f.metadata);
    EXPECT_EQ(event.copyWith({}), event);
    const auto reply = std::make_shared<const ChatEvent>(withContent(QStringLiteral("orig")));
    const auto withReply = event.copyWith({.replyToEvent = reply});
    EXPECT_EQ(withReply.replyToEvent(), reply);
    // The same rule for pointers: a null ChatEventPtr passed explicitly removes the reply.
    EXPECT_FALSE(withReply.copyWith({.replyToEvent = ChatEventPtr()}).replyToEvent());
    EXPECT_NE(withReply, event);
    EXPECT_EQ(event.toString(), "ChatEvent(id: $e, sender: null, content: x)");
}

TEST(ChatEventModelTest, RowMapsToEventWithIdentityForMediaAndMembers)
{
    auto row = test::eventRow();
    row.contentType = QStringLiteral("image");
    row.mediaInfo = json(R"({"mimetype":"image/png","w":10,"h":20})");
    row.linkPreviews = std::vector<QJsonObject>{json(R"({"url":"https://a.org"})")};
    row.mentions = QStringList{QStringLiteral("@bob:x.org")};
    row.replyToId = QStringLiteral("$r");
    const auto member = ChatRoomMember::fromRow(test::memberRow());
    const auto event = ChatEvent::fromRow(row, member);
    EXPECT_EQ(event.contentType(), ChatContentType::image);
    EXPECT_EQ(event.mediaInfo()->kind(), ChatMediaInfo::Kind::image);
    EXPECT_EQ(event.linkPreviews()->size(), 1);
    EXPECT_EQ(event.mentions(), QStringList{QStringLiteral("@bob:x.org")});
    EXPECT_EQ(event.replyToEventId(), QStringLiteral("$r"));
    EXPECT_EQ(event.senderMember(), member);
    // The media info is compared by pointer, so two readings of the same row differ as soon as it
    // has some.
    EXPECT_NE(ChatEvent::fromRow(row, member), event) << "each reading parses its own media info";

    auto plain = test::eventRow();
    plain.contentType = QStringLiteral("Text");
    // Without media info, and with the same member pointer, two readings are equal, and equal
    // events must also hash alike.
    EXPECT_EQ(ChatEvent::fromRow(plain, member), ChatEvent::fromRow(plain, member));
    EXPECT_EQ(ChatEvent::fromRow(plain, member).contentType(), ChatContentType::other);
    EXPECT_TRUE(ChatEvent::fromRow(plain, member).metadata().isEmpty());
    EXPECT_EQ(qHash(ChatEvent::fromRow(plain, member)), qHash(ChatEvent::fromRow(plain, member)));

    test::LogCapture log;
    // With no member row the event still gets a sender: a placeholder that counts as joined and
    // has no update time, which tells it from a stored member.
    const auto orphan = ChatEvent::fromRow(plain, nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("CHAT EVENTS: no member row for !r:x.org:@ann:x.org, using placeholder")));
    EXPECT_EQ(orphan.senderMember()->membership(), "join");
    EXPECT_FALSE(orphan.senderMember()->lastUpdated());
}

TEST(ChatEventModelTest, MalformedMediaInfoDegradesOneValueOnly)
{
    test::LogCapture log;
    auto row = test::eventRow();
    row.contentType = QStringLiteral("image");
    // The size is a string and the width is not a whole number, so both are dropped, while the
    // height of 20 is kept.
    row.mediaInfo = json(R"({"mimetype":"image/png","size":"12","w":640.5,"h":20})");
    row.linkPreviews = std::vector<QJsonObject>{json(R"({"url":"u","og:image":"mxc://a/b","og:image:width":"5"})")};
    const auto event = ChatEvent::fromRow(row, ChatRoomMember::fromRow(test::memberRow()));
    // mediaInfo() returns the base type, and width and height are read through the image type.
    const auto info = std::dynamic_pointer_cast<const ChatImageInfo>(event.mediaInfo());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->size());
    EXPECT_FALSE(info->width());
    EXPECT_EQ(info->height(), 20);
    EXPECT_FALSE(event.linkPreviews()->at(0)->imageWidth());
    EXPECT_EQ(event.linkPreviews()->at(0)->imageUrl(), QStringLiteral("mxc://a/b"));
    // Each message names the key, the place and the event, so a bad value can be traced to its
    // row.
    EXPECT_EQ(test::linesStartingWith(log, QStringLiteral("CHAT MODELS: ignored \"size\" in media info of event $e1")), 1);
    EXPECT_EQ(test::linesStartingWith(log, QStringLiteral("CHAT MODELS: ignored \"og:image:width\" in link preview of event $e1")), 1);
}
