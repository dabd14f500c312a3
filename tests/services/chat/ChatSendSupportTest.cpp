// The send side's pure rules: message segments, link previews, failure kinds, file rules
// and the names of kept copies.
#include "core/errors/Errors.h"
#include "services/chat/api/MatrixException.h"
#include "services/chat/models/ChatLinkPreview.h"
#include "services/chat/models/RoomSpec.h"
#include "services/chat/service/ChatSendSupport.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using namespace chat;
using corelink::chat::MessageSegment;

// Segments hold the shown text, then an optional user id, then an optional link target; these
// three helpers set at most one of the two optional parts.
MessageSegment text(const char* t)
{
    return {t, std::nullopt, std::nullopt};
}
MessageSegment mention(const char* t, const char* user)
{
    return {t, std::string(user), std::nullopt};
}
MessageSegment link(const char* t, const char* href)
{
    return {t, std::nullopt, std::string(href)};
}

// Mention ranges include their start and exclude their end. In "@A x @B" the ranges 0 to 2 and 5
// to 7 leave positions 2 to 4, " x ", as a plain run.
TEST(ChatSendSegments, TextsCutIntoMentionsLinksAndPlainRuns)
{
    struct Case
    {
        const char* what;
        QString body;
        std::vector<MentionInput> mentions;
        std::vector<MessageSegment> expected;
    };
    // Text with neither mentions nor links gives no segments at all. Ranges past the end (3 to 9
    // in five characters) or empty (2 to 2) are dropped, but the text then still comes back as one
    // segment. Where a mention overlaps a link, the mention wins and the rest of the link, ".com",
    // stays plain.
    const std::vector<Case> cases = {
        {"plain text", QStringLiteral("hi"), {}, {}},
        {"mentions at both ends", QStringLiteral("@A x @B"),
         {{QStringLiteral("A"), 0, 2, QStringLiteral("@a:x.org")}, {QStringLiteral("B"), 5, 7, QStringLiteral("@b:x.org")}},
         {mention("@A", "@a:x.org"), text(" x "), mention("@B", "@b:x.org")}},
        {"a mention beyond the text and an empty one", QStringLiteral("hello"),
         {{QStringLiteral("A"), 3, 9, QStringLiteral("@a:x.org")}, {QStringLiteral("B"), 2, 2, QStringLiteral("@b:x.org")}},
         {text("hello")}},
        {"a bare domain", QStringLiteral("see example.com"), {}, {text("see "), link("example.com", "https://example.com")}},
        {"a mention over the start of a link", QStringLiteral("@example.com now"),
         {{QStringLiteral("Ex"), 0, 8, QStringLiteral("@e:x.org")}},
         {mention("@example", "@e:x.org"), text(".com now")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sending::buildSegments(c.body, c.mentions), c.expected) << c.what;
}

TEST(ChatSendSegments, APreviewGoesOnlyWithTheFirstLink)
{
    const ChatLinkPreview preview(ChatLinkPreview::Fields{QStringLiteral("https://b.org"), QStringLiteral("B"), {}, {}, {}, {}});
    // The first link in the text is a.org, so a preview made for b.org is not sent, though b.org
    // follows later.
    EXPECT_FALSE(sending::linkPreviewsJson(QStringLiteral("a.org then b.org"), &preview).has_value());
    const auto json = sending::linkPreviewsJson(QStringLiteral("b.org then a.org"), &preview);
    ASSERT_TRUE(json.has_value());
    // The bare domain matches the preview's full address, and the preview's empty fields are left
    // out of the JSON.
    EXPECT_EQ(*json, QStringLiteral(R"([{"matched_url":"https://b.org","og:title":"B"}])"));
    EXPECT_FALSE(sending::linkPreviewsJson(QStringLiteral("b.org"), nullptr).has_value());
}

TEST(ChatSendErrors, EachFailureHasItsKind)
{
    struct Case
    {
        std::exception_ptr error;
        const char* kind;
    };
    // Plain errors are sorted by words in their message, whatever the case. The network, timeout
    // and server errors carry texts without such words, so there the exception's type or its code
    // has to decide. A null pointer gives "unknown" and must not be rethrown.
    const std::vector<Case> cases = {
        {nullptr, "unknown"},
        {std::make_exception_ptr(RecoverableError("bridge said FAIL_RETRIABLE")), "bridge_retriable"},
        {std::make_exception_ptr(RecoverableError("fail_permanent: no such chat")), "bridge_permanent"},
        {std::make_exception_ptr(RecoverableError("Request Timed Out")), "network"},
        {std::make_exception_ptr(MatrixNetworkError("refused")), "network"},
        {std::make_exception_ptr(TimeoutError("slow")), "network"},
        {std::make_exception_ptr(RecoverableError("the file is too large")), "too_large"},
        {std::make_exception_ptr(MatrixException(QStringLiteral("M_TOO_LARGE"), QStringLiteral("big"), 413)), "too_large"},
        {std::make_exception_ptr(RecoverableError("forbidden")), "rejected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sending::sendErrorType(c.error), QLatin1String(c.kind)) << errorText(c.error);
}

TEST(ChatFileRules, MimeTypesAndSizesAgainstARoomRule)
{
    FileTypeConfig audioOnly;
    audioOnly.maxSize = 10485760;
    audioOnly.mimeTypes = QMap<QString, std::int64_t>{{QStringLiteral("audio/*"), 2}};
    FileTypeConfig jpegOnly;
    jpegOnly.maxSize = 10485760;
    // A negative number refuses a type outright; a type that isn't listed, such as image/gif here,
    // is refused as well.
    jpegOnly.mimeTypes = QMap<QString, std::int64_t>{{QStringLiteral("image/jpeg"), 2}, {QStringLiteral("image/png"), -2}};
    FileTypeConfig anything;
    anything.maxSize = 10485760;
    struct Case
    {
        const FileTypeConfig* rule;
        QString mime;
        std::int64_t size;
        const char* message; // empty: passes
    };
    // The limit is inclusive: 10485760 bytes, or 10 times 1024 times 1024, pass and one byte more
    // fails, though both sizes print as 10.0 MB. A rule without a type list accepts any type, and
    // no rule at all accepts any size too.
    const std::vector<Case> cases = {
        {&audioOnly, QStringLiteral("audio/ogg; codecs=opus"), 100, ""},
        {&audioOnly, QStringLiteral("video/mp4"), 100, "MIME type video/mp4 is not allowed in this room"},
        {&jpegOnly, QStringLiteral("image/png"), 100, "MIME type image/png is not allowed in this room"},
        {&jpegOnly, QStringLiteral("image/gif"), 100, "MIME type image/gif is not allowed in this room"},
        {&anything, QStringLiteral("application/zip"), 10485760, ""},
        {&anything, QStringLiteral("application/zip"), 10485761,
         "File size (10.0 MB) exceeds maximum allowed size (10.0 MB)"},
        {nullptr, QStringLiteral("application/x-anything"), 1LL << 40, ""},
    };
    for (const auto& c : cases) {
        // Success is a normal return, so the expected message must then be empty; a refusal is a
        // RecoverableError with the exact text. Another kind of exception would escape and fail
        // the test.
        try {
            sending::validateFile(c.rule, c.mime, c.size);
            EXPECT_STREQ(c.message, "") << c.mime.toStdString();
        } catch (const RecoverableError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.mime.toStdString();
        }
    }
}

TEST(ChatFileRules, TheLookUpTriesTheWholeTypeThenWithoutParametersThenTheMajorTypeThenAny)
{
    // Each key has its own number, so the result shows which step of the lookup matched.
    FileTypeConfig rule;
    rule.mimeTypes = QMap<QString, std::int64_t>{{QStringLiteral("audio/ogg; codecs=opus"), 1},
                                                 {QStringLiteral("audio/ogg"), 0},
                                                 {QStringLiteral("audio/*"), -1},
                                                 {QStringLiteral("*/*"), -3}};
    EXPECT_EQ(sending::supportOf(rule, QStringLiteral("audio/ogg; codecs=opus")), 1);
    EXPECT_EQ(sending::supportOf(rule, QStringLiteral("audio/ogg; codecs=vorbis")), 0);
    EXPECT_EQ(sending::supportOf(rule, QStringLiteral("audio/mpeg")), -1);
    EXPECT_EQ(sending::supportOf(rule, QStringLiteral("text/plain")), -3);
    // With no type list there is nothing to look up, and the answer is 2, the number the allowed
    // types have above.
    rule.mimeTypes.reset();
    EXPECT_EQ(sending::supportOf(rule, QStringLiteral("text/plain")), 2);
}

// Only the part after the last slash or backslash is kept, so a name can't point into another
// folder. When that part is empty or "..", the word "file" stands in for it. The prefix comes from
// the transaction id, so equal file names from different sends don't collide.
TEST(ChatLocalCopies, ANameNeverLeavesTheRoomFolder)
{
    const QString txn = QStringLiteral("4a0c");
    EXPECT_EQ(sending::localCopyName(txn, QStringLiteral("photo.png")), QStringLiteral("4a0c_photo.png"));
    EXPECT_EQ(sending::localCopyName(txn, QStringLiteral("../x")), QStringLiteral("4a0c_x"));
    EXPECT_EQ(sending::localCopyName(txn, QStringLiteral("a/b")), QStringLiteral("4a0c_b"));
    EXPECT_EQ(sending::localCopyName(txn, QStringLiteral("..\\..\\evil.txt")), QStringLiteral("4a0c_evil.txt"));
    EXPECT_EQ(sending::localCopyName(txn, QStringLiteral("..")), QStringLiteral("4a0c_file"));
    EXPECT_EQ(sending::localCopyName(txn, QStringLiteral("dir/")), QStringLiteral("4a0c_file"));
}

} // namespace
} // namespace pellum::test
