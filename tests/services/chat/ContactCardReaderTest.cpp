/*
 * Checks how contact cards attached to chat messages are recognised, downloaded, parsed and
 * cached. The reader gets each file's path from a fake media source, which answers at once, holds
 * the reply or fails, and counts its calls per event id; most tests judge the cache by those
 * counts. A result without cards is cached like any other, so isCached() tells "read, no cards"
 * from "not read yet", while cached() is empty for both. A fake clock drives the time limit, so no
 * test really waits for it.
 */
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/chat/contact_cards/ChatMediaSource.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/models/ChatEvent.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace pellum::test {
namespace {

using namespace chat;

// A null type or name leaves its key out of the media info altogether. The default address is a
// Matrix content URI; a test passes another one to get an event that has nothing to download.
ChatEvent fileEvent(const QString& id, ChatContentType type, std::optional<QString> mime, std::optional<QString> name,
                    std::optional<QString> url = QStringLiteral("mxc://x.org/card1"))
{
    ChatEvent::Fields f;
    f.id = id;
    f.roomId = QStringLiteral("!r:x.org");
    f.senderId = QStringLiteral("@bo:x.org");
    f.contentType = type;
    f.sendStatus = ChatSendStatus::sent;
    f.mediaUrl = std::move(url);
    QJsonObject info;
    if (mime)
        info.insert(QStringLiteral("mimetype"), *mime);
    if (name)
        info.insert(QStringLiteral("fileName"), *name);
    f.mediaInfo = ChatMediaInfo::forContentType(type, info);
    return ChatEvent(std::move(f));
}

ChatEvent cardEvent(const QString& id)
{
    return fileEvent(id, ChatContentType::file, QStringLiteral("text/vcard"), QStringLiteral("c.vcf"));
}

//! The file service's chat media, answered by the test: a file at once, a reply held back,
//! or an error status.
class FakeMedia : public ChatMediaSource
{
public:
    enum class Mode { file, held, error };

    Future<std::optional<QString>> resolveChatMedia(const ChatEvent& event) override
    {
        // Counted before the mode is looked at, so held and failed requests count as downloads
        // too.
        ++calls[event.id()];
        switch (mode) {
        case Mode::file:
            return Future<std::optional<QString>>::ready(path);
        case Mode::held:
            // Each held request gets its own completer, in the order of the calls, and stays open
            // until a test completes it.
            held.emplace_back();
            return held.back().future();
        case Mode::error:
            return Future<std::optional<QString>>::failed(std::make_exception_ptr(BackendError("HTTP 500")));
        }
        // Reached only if the mode holds a value outside the enumeration.
        return Future<std::optional<QString>>::ready(std::nullopt);
    }

    Mode mode = Mode::file;
    std::optional<QString> path;
    std::vector<Completer<std::optional<QString>>> held;
    // An id that was never asked for has no entry, which is why the tests use count() to show that
    // no request was made.
    std::map<QString, int> calls;
};

class ContactCardReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The default answer is one file with two cards, the first with a phone number and the
        // second with an e-mail address, so a test can check both their number and their order.
        media.path = write("two.vcf", "BEGIN:VCARD\nFN:Ann\nTEL:+1 555 0100\nEND:VCARD\n"
                                      "BEGIN:VCARD\nFN:Bo\nEMAIL:bo@example.org\nEND:VCARD\n");
        ContactCardReader::Dependencies deps;
        // The reader gets the source through a function that returns a pointer into the fixture,
        // so the media member has to outlive the reader and is declared before it.
        deps.media = [this]() -> ChatMediaSource* { return &media; };
        reader = std::make_unique<ContactCardReader>(std::move(deps));
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        // The file is closed on return, so the reader finds all its bytes.
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    int totalCalls() const
    {
        int n = 0;
        for (const auto& [id, c] : media.calls)
            n += c;
        return n;
    }

    QTemporaryDir dir;
    // The reader is not given this clock, yet advancing it runs out the reader's time limit. It is
    // declared before the reader so that it is in place for every read.
    async::FakeClock clock;
    FakeMedia media;
    std::unique_ptr<ContactCardReader> reader;
};

TEST(ContactCardKinds, CardsAreFileEventsWithACardTypeOrAVcfName)
{
    struct Case
    {
        ChatContentType type;
        std::optional<QString> mime;
        std::optional<QString> name;
        bool card;
    };
    // The type is compared whole: with "; charset=utf-8" after it, it no longer matches, and the
    // event is a card only if its name ends in .vcf. The name is matched in any case but only at
    // its end, so "a.vcf.pdf" fails. An image is no card even when both its type and name would
    // fit.
    const Case cases[] = {
        {ChatContentType::file, QStringLiteral("text/x-vcard"), QStringLiteral("a.txt"), true},
        {ChatContentType::file, QStringLiteral("text/vcard"), std::nullopt, true},
        {ChatContentType::file, QStringLiteral("text/plain"), QStringLiteral("PEOPLE.VCF"), true},
        {ChatContentType::file, QStringLiteral("text/vcard; charset=utf-8"), QStringLiteral("a.txt"), false},
        {ChatContentType::file, QStringLiteral("text/vcard; charset=utf-8"), QStringLiteral("a.vcf"), true},
        {ChatContentType::file, std::nullopt, QStringLiteral("a.vcf.pdf"), false},
        {ChatContentType::image, QStringLiteral("text/vcard"), QStringLiteral("a.vcf"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactCardReader::isCard(fileEvent(QStringLiteral("$e"), c.type, c.mime, c.name)), c.card)
            << c.mime.value_or("-").toStdString() << " " << c.name.value_or("-").toStdString();
    EXPECT_FALSE(ContactCardReader::isCardMime(std::nullopt));
    // Unlike the file name, the type is compared with its case.
    EXPECT_FALSE(ContactCardReader::isCardMime(QStringLiteral("TEXT/VCARD")));
}

TEST_F(ContactCardReaderTest, AReadDownloadsOnceAndIsCachedInOrder)
{
    const auto cards = await(reader->read(cardEvent(QStringLiteral("$1"))));
    ASSERT_TRUE(cards.has_value());
    ASSERT_EQ(cards->size(), 2u);
    EXPECT_EQ((*cards)[0].name, QStringLiteral("Ann"));
    EXPECT_EQ((*cards)[1].emails, QStringList{QStringLiteral("bo@example.org")});
    // The cached value is the same as what the read gave, and the second read below is answered
    // from it, so the total stays at one download.
    EXPECT_EQ(reader->cached(cardEvent(QStringLiteral("$1"))), cards);
    EXPECT_EQ(await(reader->read(cardEvent(QStringLiteral("$1")))), cards);
    EXPECT_EQ(totalCalls(), 1);
}

TEST_F(ContactCardReaderTest, ATimedOutReadAnswersNoneAndIsNotDownloadedAgain)
{
    media.mode = FakeMedia::Mode::held;
    Future<ContactCards> first = reader->read(cardEvent(QStringLiteral("$1")));
    // Lets the read get as far as waiting for the media; only then does moving the clock count
    // against its time limit.
    settle();
    // One millisecond short of the limit: 9999 leaves the read open, and the 1 added below makes
    // 10000 and ends it.
    clock.advance(std::chrono::milliseconds(9999));
    settle();
    EXPECT_FALSE(first.isReady());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(await(first).has_value());
    // The late answer changes nothing.
    media.held.front().complete(media.path);
    settle();
    // The event counts as read although it has no cards. Without that entry, each later read would
    // start the download again and wait out the limit once more.
    EXPECT_TRUE(reader->isCached(QStringLiteral("$1")));
    EXPECT_FALSE(reader->cached(cardEvent(QStringLiteral("$1"))).has_value());
    Future<ContactCards> second = reader->read(cardEvent(QStringLiteral("$1")));
    // Ready without settling, because the answer comes from the cache.
    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(second.result().has_value());
    EXPECT_EQ(totalCalls(), 1);
}

TEST_F(ContactCardReaderTest, TwoReadsAtOnceShareOneDownload)
{
    media.mode = FakeMedia::Mode::held;
    Future<ContactCards> a = reader->read(cardEvent(QStringLiteral("$1")));
    Future<ContactCards> b = reader->read(cardEvent(QStringLiteral("$1")));
    // Both callers hold the same future, not two that happen to agree, so completing the one held
    // request answers both.
    EXPECT_TRUE(a.sameAs(b));
    ASSERT_EQ(media.held.size(), 1u);
    media.held.front().complete(media.path);
    EXPECT_EQ(await(a)->size(), 2u);
    EXPECT_EQ(await(b)->size(), 2u);
    EXPECT_EQ(totalCalls(), 1);
}

TEST_F(ContactCardReaderTest, FailuresAndUnusableFilesAreCachedAsNone)
{
    media.mode = FakeMedia::Mode::error;
    EXPECT_FALSE(await(reader->read(cardEvent(QStringLiteral("$500")))).has_value());
    EXPECT_TRUE(reader->isCached(QStringLiteral("$500")));

    media.mode = FakeMedia::Mode::file;
    // An error body saved as if it were the file: it can be read but holds no card, which gives
    // the same result as a file that is not there.
    media.path = write("junk.vcf", "{\"errcode\":\"M_UNKNOWN\"}");
    EXPECT_FALSE(await(reader->read(cardEvent(QStringLiteral("$junk")))).has_value());
    media.path = dir.filePath("missing.vcf");
    EXPECT_FALSE(await(reader->read(cardEvent(QStringLiteral("$missing")))).has_value());
    // Without a content URI nothing is asked for.
    const auto noUri = fileEvent(QStringLiteral("$nouri"), ChatContentType::file, QStringLiteral("text/vcard"),
                                 std::nullopt, QStringLiteral("https://x.org/a.vcf"));
    EXPECT_FALSE(await(reader->read(noUri)).has_value());
    EXPECT_EQ(media.calls.count(QStringLiteral("$nouri")), 0u);

    // The source would now answer with a path instead of an error, but the failure is cached, so
    // it is not asked and the count stays at 1.
    EXPECT_FALSE(await(reader->read(cardEvent(QStringLiteral("$500")))).has_value());
    EXPECT_EQ(media.calls[QStringLiteral("$500")], 1);
}

TEST_F(ContactCardReaderTest, ReadInReadsOnlyCardsNotCachedYet)
{
    media.mode = FakeMedia::Mode::error;
    await(reader->read(cardEvent(QStringLiteral("$none"))));
    media.mode = FakeMedia::Mode::file;
    await(reader->read(cardEvent(QStringLiteral("$done"))));
    // One event cached without cards, one cached with them, a new one given twice, and a PDF. Only
    // the new one is downloaded, and only once, although it appears twice in the same batch.
    const std::vector<ChatEvent> events{
        cardEvent(QStringLiteral("$none")), cardEvent(QStringLiteral("$done")), cardEvent(QStringLiteral("$new")),
        cardEvent(QStringLiteral("$new")),
        fileEvent(QStringLiteral("$pdf"), ChatContentType::file, QStringLiteral("application/pdf"), QStringLiteral("a.pdf"))};
    await(reader->readIn(events));
    EXPECT_EQ(media.calls[QStringLiteral("$none")], 1);
    EXPECT_EQ(media.calls[QStringLiteral("$done")], 1);
    EXPECT_EQ(media.calls[QStringLiteral("$new")], 1);
    EXPECT_EQ(media.calls.count(QStringLiteral("$pdf")), 0u);
    EXPECT_EQ(reader->cached(cardEvent(QStringLiteral("$new")))->size(), 2u);
}

TEST_F(ContactCardReaderTest, TheThousandAndFirstEventDropsTheFirst)
{
    // The loop includes its upper bound, so it reads one event more than the cache holds: $0 to
    // $1000 are 1001 events for 1000 places. Only the oldest is dropped, and $1 is still there.
    for (int i = 0; i <= ContactCardReader::kCacheSize; ++i)
        await(reader->read(cardEvent(QStringLiteral("$%1").arg(i))));
    EXPECT_FALSE(reader->isCached(QStringLiteral("$0")));
    EXPECT_FALSE(reader->cached(cardEvent(QStringLiteral("$0"))).has_value());
    EXPECT_TRUE(reader->cached(cardEvent(QStringLiteral("$1"))).has_value());
    EXPECT_TRUE(reader->cached(cardEvent(QStringLiteral("$1000"))).has_value());
}

TEST_F(ContactCardReaderTest, SignOutForgetsTheCardsAndAReadInProgressStoresNothing)
{
    await(reader->read(cardEvent(QStringLiteral("$1"))));
    media.mode = FakeMedia::Mode::held;
    Future<ContactCards> pending = reader->read(cardEvent(QStringLiteral("$2")));
    // The wipe finishes while the reply for $2 is still held, so it does not wait for reads in
    // progress.
    EXPECT_TRUE(await(reader->wipe()));
    EXPECT_FALSE(reader->cached(cardEvent(QStringLiteral("$1"))).has_value());
    EXPECT_FALSE(reader->isCached(QStringLiteral("$1")));
    media.held.front().complete(media.path);
    // The file arrives intact after the wipe, but the read gives nothing and stores nothing;
    // otherwise cards from before the sign-out would be back in the emptied cache.
    EXPECT_FALSE(await(pending).has_value());
    EXPECT_FALSE(reader->isCached(QStringLiteral("$2")));
    // A new read after sign-out downloads afresh.
    media.mode = FakeMedia::Mode::file;
    EXPECT_EQ(await(reader->read(cardEvent(QStringLiteral("$2"))))->size(), 2u);
    // One request from before the wipe and one after it: the abandoned read left no entry that
    // would block the new one.
    EXPECT_EQ(media.calls[QStringLiteral("$2")], 2);
}

TEST_F(ContactCardReaderTest, AReadWhoseReaderIsDestroyedFirstAnswersNone)
{
    media.mode = FakeMedia::Mode::held;
    Future<ContactCards> pending = reader->read(cardEvent(QStringLiteral("$1")));
    // Only the reader goes; the fixture still owns the held request. Completing it must not touch
    // the destroyed reader, and the caller's future must still get an answer instead of staying
    // open.
    reader.reset();
    media.held.front().complete(media.path);
    EXPECT_FALSE(await(pending).has_value());
}

} // namespace
} // namespace pellum::test
