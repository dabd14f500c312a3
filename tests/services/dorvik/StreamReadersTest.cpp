/*
 * Checks the path of a streamed reply: Utf8Decoder takes the raw bytes, and its output goes to
 * SseReader or RawObjectReader, which call back once per complete JSON payload. A shared helper
 * cuts a body into pieces of a chosen size, so the result can be compared with that of the whole
 * body. Decoder and readers keep unfinished input between calls, so one instance must see the
 * pieces of a body in order. Some tests call feed directly, to see what stays buffered or what a
 * throwing callback does.
 */
#include "services/dorvik/inference/StreamReaders.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <stdexcept>
#include <string>
#include <vector>

namespace pellum::dorvik {
namespace {

//! Feeds \a body to a reader in pieces of \a every bytes (0: whole), through the UTF-8
//! decoder as the client does; false when the decoder refused the bytes.
template<typename Reader>
bool feedInPieces(Reader& reader, const std::string& body, std::size_t every)
{
    Utf8Decoder decoder;
    const std::size_t step = every == 0 ? std::max<std::size_t>(body.size(), 1) : every;
    for (std::size_t at = 0; at < body.size(); at += step) {
        // Starts empty for each piece because decode appends to its output; a string kept across
        // the loop would hand earlier text to the reader again.
        std::string decoded;
        const std::string piece = body.substr(at, step);
        if (!decoder.decode(piece.data(), piece.size(), decoded))
            return false;
        reader.feed(decoded.data(), decoded.size());
    }
    reader.finish();
    // Catches a body that stops in the middle of a character, which decode itself lets pass.
    return decoder.finish();
}

QStringList sseEvents(const std::string& body, std::size_t every = 0)
{
    QStringList events;
    SseReader reader([&](const QString& payload) { events << payload; });
    EXPECT_TRUE(feedInPieces(reader, body, every));
    return events;
}

QStringList rawObjects(const std::string& body, std::size_t every = 0)
{
    QStringList objects;
    RawObjectReader reader([&](const QString& object) { objects << object; });
    EXPECT_TRUE(feedInPieces(reader, body, every));
    return objects;
}

// Holds characters of two, three and four bytes, both line endings, a comment, other fields, a
// blank payload and [DONE]. Three payloads are left, and the one after [DONE] shows that the
// marker does not end the reading.
const std::string kSseBody = "event: message_start\n"
                             "data: {\"type\":\"message_start\",\"text\":\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"}\n"
                             "\n"
                             ": ping\n"
                             "id: 7\n"
                             "data:{\"type\":\"delta\"}\r\n"
                             "\r\n"
                             "data:    \n"
                             "data: [DONE]\n"
                             "data: {\"type\":\"last\"}\n";

TEST(SseReaderTest, SplitAtEveryByteGivesTheSameEventsAsWhole)
{
    const QStringList whole = sseEvents(kSseBody);
    ASSERT_EQ(whole.size(), 3);
    EXPECT_EQ(whole[0], QString::fromUtf8("{\"type\":\"message_start\",\"text\":\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"}"));
    EXPECT_EQ(whole[1], "{\"type\":\"delta\"}");
    EXPECT_EQ(whole[2], "{\"type\":\"last\"}");
    // Pieces of one byte also split CR from LF and every multi-byte character.
    for (std::size_t every : {1u, 2u, 3u, 7u, 16u})
        EXPECT_EQ(sseEvents(kSseBody, every), whole) << "pieces of " << every;
}

TEST(SseReaderTest, LinesAreReadCaseByCase)
{
    struct Case
    {
        const char* name;
        std::string body;
        QStringList events;
    };
    // Each data line has to be a complete JSON document by itself. The event stream standard would
    // join {"a": and 1} into one event; here both lines are dropped. An unterminated last line is
    // lost even though the helper calls finish.
    const std::vector<Case> cases = {
        {"a last line without its line feed is not delivered", "data: {\"a\":1}\ndata: {\"b\":2}", {"{\"a\":1}"}},
        {"CRLF lines read like LF lines", "data: {\"a\":1}\r\n\r\ndata: {\"b\":2}\r\n", {"{\"a\":1}", "{\"b\":2}"}},
        {"no blank after the colon", "data:{\"a\":1}\n", {"{\"a\":1}"}},
        {"comments, event and id lines are skipped", ": hi\nevent: x\nid: 3\nretry: 10\ndata: {\"a\":1}\n", {"{\"a\":1}"}},
        {"[DONE] and blank payloads are skipped", "data: [DONE]\ndata: \t \ndata:\n", {}},
        {"two objects in one payload are dropped", "data: {\"a\":1}{\"b\":2}\ndata: {\"c\":3}\n", {"{\"c\":3}"}},
        {"half an object is dropped", "data: {\"a\":\ndata: {\"c\":3}\n", {"{\"c\":3}"}},
        {"lines are never joined", "data: {\"a\":\ndata: 1}\n", {}},
        {"a line that only starts like data is skipped", "datum: {\"a\":1}\n DATA: {\"b\":1}\n", {}},
        {"a payload that is a JSON array is delivered", "data: [1,2]\n", {"[1,2]"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sseEvents(c.body), c.events) << c.name;
}

TEST(SseReaderTest, AReaderFailingOnOneEventLosesThatEventOnly)
{
    QStringList seen;
    // An array parses, so it reaches the callback, and the throw comes from there. The reader has
    // to swallow it and go on, or the third line would never be read.
    SseReader reader([&](const QString& payload) {
        if (payload.startsWith('['))
            throw std::runtime_error("not an object");
        seen << payload;
    });
    const std::string body = "data: {\"a\":1}\ndata: [1]\ndata: {\"b\":2}\n";
    reader.feed(body.data(), body.size());
    EXPECT_EQ(seen, (QStringList{"{\"a\":1}", "{\"b\":2}"}));
}

TEST(SseReaderTest, HoldsBackOnlyTheUnfinishedLine)
{
    SseReader reader([](const QString&) {});
    const std::string body = "data: {\"a\":1}\ndata: {\"b\"";
    reader.feed(body.data(), body.size());
    EXPECT_EQ(reader.buffered(), std::string("data: {\"b\"").size());
}

// A Gemini stream: a JSON array of objects with line breaks between and inside them.
const std::string kArrayBody = "[{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"plan\"}]}}]}\r\n,\r\n"
                               "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"a } inside\"}]},\r\n"
                               " \"finishReason\":\"STOP\"}]}\r\n]";

// The brace in "a } inside" stands in a string and must not close the object. Counting braces
// without tracking strings would cut the second object short.
TEST(RawObjectReaderTest, DeliversEveryObjectWholeHoweverTheBodyIsCut)
{
    const QStringList whole = rawObjects(kArrayBody);
    ASSERT_EQ(whole.size(), 2);
    EXPECT_TRUE(whole[1].contains("a } inside"));
    for (std::size_t every : {1u, 2u, 5u, 16u})
        EXPECT_EQ(rawObjects(kArrayBody, every), whole) << "pieces of " << every;
}

TEST(RawObjectReaderTest, KeepsOnlyWhatFollowsTheLastObject)
{
    QStringList objects;
    RawObjectReader reader([&](const QString& o) { objects << o; });
    const std::string body = kArrayBody;
    reader.feed(body.data(), body.size());
    EXPECT_EQ(objects.size(), 2);
    // Three bytes stay: the line break and the closing bracket. The comma between the objects is
    // already gone.
    EXPECT_EQ(reader.buffered(), std::string("\r\n]").size());
}

TEST(RawObjectReaderTest, AnObjectSplitOverTwoPiecesIsDeliveredOnceAfterTheSecond)
{
    QStringList objects;
    RawObjectReader reader([&](const QString& o) { objects << o; });
    const std::string first = "[{\"a\":{\"b\":";
    const std::string second = "1}},";
    reader.feed(first.data(), first.size());
    EXPECT_TRUE(objects.isEmpty());
    // The first piece leaves two braces open. Here 1}} closes both and triggers the delivery; the
    // comma is not part of the object.
    reader.feed(second.data(), second.size());
    EXPECT_EQ(objects, QStringList{"{\"a\":{\"b\":1}}"});
}

TEST(RawObjectReaderTest, AStringEndingInAnEscapedBackslashClosesWhereItShould)
{
    // "C:\\" is the text C:\ ; its closing quote follows a backslash that is itself escaped.
    const std::string body = R"([{"path":"C:\\"},{"text":"say \"}\" twice"},{"n":{"m":"\\\\"}}])";
    const QStringList objects = rawObjects(body);
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects[0], R"({"path":"C:\\"})");
    EXPECT_EQ(objects[1], R"({"text":"say \"}\" twice"})");
    EXPECT_EQ(objects[2], R"({"n":{"m":"\\\\"}})");
    // Single bytes part a backslash from the character it escapes, so the escape must survive the
    // gap between two feeds.
    for (std::size_t every : {1u, 3u})
        EXPECT_EQ(rawObjects(body, every), objects);
}

TEST(RawObjectReaderTest, ATextSayingDataIsStillReadAsObjects)
{
    // The \n in the text is a JSON escape, not a line break, and the braces after it are inside
    // the string, so they open no object.
    const std::string body = "[{\"text\":\"metadata: x\\ndata: {\\\"y\\\":1}\\n\"},\n{\"finishReason\":\"STOP\"}]";
    const QStringList objects = rawObjects(body, 4);
    ASSERT_EQ(objects.size(), 2);
    EXPECT_TRUE(objects[0].contains("metadata: x"));
    EXPECT_EQ(objects[1], "{\"finishReason\":\"STOP\"}");
}

TEST(RawObjectReaderTest, AnObjectThatDoesNotParseOrFailsItsReaderIsDropped)
{
    QStringList objects;
    RawObjectReader reader([&](const QString& o) {
        if (o.contains("boom"))
            throw std::runtime_error("reader failed");
        objects << o;
    });
    // The first object has balanced braces but is not valid JSON; the second makes the callback
    // throw. Each loses only itself, so b still arrives.
    const std::string body = "[{\"a\": nope},{\"boom\":1},{\"b\":2}]";
    reader.feed(body.data(), body.size());
    EXPECT_EQ(objects, QStringList{"{\"b\":2}"});
}

TEST(Utf8DecoderTest, RefusesMalformedSequences)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"C3 28: a lead byte without its continuation", "ok \xc3\x28"},
        {"a lone continuation byte", "\x80"},
        {"an overlong slash", "\xc0\xaf"},
        {"an overlong three-byte form", "\xe0\x80\xaf"},
        {"a surrogate", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"a byte that starts nothing", "\xff"},
    };
    for (const Case& c : cases) {
        // Bytes fed singly must be refused like the whole sequence, so a check cannot rely on
        // seeing a character in one call.
        for (std::size_t every : {0u, 1u}) {
            Utf8Decoder decoder;
            std::string out;
            bool ok = true;
            const std::size_t step = every == 0 ? c.bytes.size() : every;
            for (std::size_t at = 0; ok && at < c.bytes.size(); at += step)
                ok = decoder.decode(c.bytes.data() + at, std::min(step, c.bytes.size() - at), out);
            EXPECT_FALSE(ok && decoder.finish()) << c.name << " in pieces of " << every;
        }
    }
}

TEST(Utf8DecoderTest, CarriesASplitCharacterToTheNextPiece)
{
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
    // The text has 11 bytes, so the cut takes 12 places, with an empty piece at either end.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Decoder decoder;
        std::string out;
        ASSERT_TRUE(decoder.decode(text.data(), cut, out));
        ASSERT_TRUE(decoder.decode(text.data() + cut, text.size() - cut, out));
        EXPECT_TRUE(decoder.finish());
        EXPECT_EQ(out, text) << "cut at " << cut;
    }
}

TEST(Utf8DecoderTest, ABodyEndingInsideACharacterIsMalformed)
{
    Utf8Decoder decoder;
    std::string out;
    // Two bytes of a three-byte character are a valid start, so decode accepts them, holds them
    // back and writes only "ab". The error shows at finish, when no more bytes can come.
    EXPECT_TRUE(decoder.decode("ab\xe2\x82", 4, out));
    EXPECT_EQ(out, "ab");
    EXPECT_FALSE(decoder.finish());
}

} // namespace
} // namespace pellum::dorvik
