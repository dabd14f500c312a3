// The attachment resolver over a scripted fetch: which messages give files, the size
// limit, refusals by field, one fetch per message and at most three at once.
#include "DraftingFixtures.h"
#include "ResolverFixtures.h"

#include "core/async/ConcurrencyGate.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::dorvik::test {
namespace {

using pellum::test::await;
using pellum::test::spinUntil;

using chat::ChatContentType;
using files::FileType;

// Drives an attachment resolver with scripted downloads and compares the files and problem texts
// it returns for a field's value. The fixture supplies the messages, a table of ready answers and
// a count of fetches per message, and its resolve helper passes a field, a value and the permitted
// message ids to the resolver and waits for the outcome. A message with a ready answer is served
// at once; another stays open until the test completes it, which lets a test hold downloads in
// flight and look at the concurrency gate. The last test runs that gate alone, with plain tasks.
QJsonObject sized(double bytes, const char* mimetype = "image/jpeg")
{
    return QJsonObject{{QStringLiteral("size"), bytes}, {QStringLiteral("mimetype"), QString::fromLatin1(mimetype)}};
}


//! Fetches answered by hand: each event's completer, and how often each was fetched.
struct ScriptedFetches
{
    // Entries stay after they are completed, so the size of this map tells how many fetches have
    // begun, not how many are still open.
    std::map<std::string, Completer<FetchedFile>> pending;
    // A message that was never fetched has no key here. Check that with `count`, because the index
    // operator would insert a zero.
    std::map<std::string, int> count;
    //! Files answered at once, by event id; an id not listed waits for its completer.
    std::map<std::string, std::optional<DownloadedFile>> answers;

    AttachmentResolver::Fetch fetch()
    {
        // The returned function holds a plain pointer to this object, so the object must stay in
        // place for as long as a resolver may still fetch.
        return [this](chat::ChatEventPtr event) {
            const std::string id = event->id().toStdString();
            ++count[id];
            // A listed id with an empty answer completes at once without a file, as a failed
            // download would. That is not the same as an unlisted id, whose future stays open.
            if (const auto answer = answers.find(id); answer != answers.end())
                return Future<FetchedFile>::ready(FetchedFile{answer->second});
            // A second fetch of the same id would keep the first completer and share its future,
            // so a repeat shows up only in `count`.
            pending.emplace(id, Completer<FetchedFile>());
            return pending.at(id).future();
        };
    }
};

// GoogleTest builds a new fixture for each test, so counts and open fetches start empty. The
// resolver is not a member: each test makes its own, because a resolver remembers the outcome of
// the messages it has fetched.
class AttachmentResolverTest : public ::testing::Test
{
protected:
    // The key matters beyond identity: the problem texts quote it, which is why they speak of
    // `photos` whatever file type the field takes.
    std::shared_ptr<const collection::FileSchemaField> field(FileType type, bool multiple, const char* key = "photos")
    {
        collection::SchemaField::Common common;
        common.uid = QStringLiteral("f-") + QString::fromLatin1(key);
        common.collection = QStringLiteral("flats");
        common.key = QString::fromLatin1(key);
        common.name = QString::fromLatin1(key);
        return std::make_shared<const collection::FileSchemaField>(common, type, multiple);
    }

    // The messages are those known to the conversation, while `sources` lists the ids that belong
    // to the record being filled. An id has to be in both to give a file.
    AttachmentResolution resolve(AttachmentResolver& resolver, FileType type, bool multiple, const Json& value,
                                 std::set<std::string> sources)
    {
        return await(resolver.resolve(field(type, multiple), value, messages, std::move(sources)));
    }

    DraftingEnvironment workspace;
    // The limit is 100 * 1048576 = 104857600 bytes, so `$exact` just fits and `$over` is one byte
    // too large. `$photo3` declares no size and so cannot be refused by declaration. `$word` and
    // `$pdf` declare the helper's default image type, which differs from the type their fetched
    // files carry; the expected results follow the fetched type.
    DraftMessages messages = draftMessages({
        EventSpec("$photo1").kind(ChatContentType::image).media("mxc://pellum.test/p1", sized(2000)),
        EventSpec("$photo2").kind(ChatContentType::image).media("mxc://pellum.test/p2", sized(3000)),
        EventSpec("$photo3").kind(ChatContentType::image).media("mxc://pellum.test/p3"),
        EventSpec("$text", "the flat is lovely"),
        EventSpec("$sticker").kind(ChatContentType::sticker).media("mxc://pellum.test/s", sized(10)),
        EventSpec("$pin").kind(ChatContentType::location).media(
            std::nullopt, QJsonObject{{QStringLiteral("geo_uri"), QStringLiteral("geo:1,2")}}),
        EventSpec("$exact").kind(ChatContentType::video).media("mxc://pellum.test/v1", sized(104857600, "video/mp4")),
        EventSpec("$over").kind(ChatContentType::video).media("mxc://pellum.test/v2", sized(104857601, "video/mp4")),
        EventSpec("$card").kind(ChatContentType::file).media("mxc://pellum.test/c", sized(90, "text/vcard")),
        EventSpec("$word").kind(ChatContentType::file).media("mxc://pellum.test/w", sized(900)),
        EventSpec("$pdf").kind(ChatContentType::file).media("mxc://pellum.test/d", sized(900)),
        EventSpec("$lost").kind(ChatContentType::file).media("mxc://pellum.test/l", sized(900)),
    });
    ScriptedFetches fetches;
    // `$nowhere` is permitted here but has no message. It therefore gets the answer for a message
    // without a file, not the one for a message outside the record.
    const std::set<std::string> all = {"$photo1", "$photo2", "$photo3", "$text", "$sticker", "$pin",
                                       "$exact",  "$over",   "$card",   "$word", "$pdf",     "$lost", "$nowhere"};

    // The answers also vary how a type is written: `Application/PDF` must still pass as a PDF, and
    // a vCard type with a charset parameter must still be seen as a contact card. `$over` has no
    // answer, so a fetch for it would stay open.
    void SetUp() override
    {
        fetches.answers = {
            {"$photo1", fileNamed("p1.jpg", FileType::image, "image/jpeg")},
            {"$photo2", fileNamed("p2.jpg", FileType::image, "image/jpeg")},
            {"$photo3", fileNamed("p3.png", FileType::image, "image/png")},
            {"$exact", fileNamed("clip.mp4", FileType::video, "video/mp4")},
            {"$card", fileNamed("Anna.vcf", FileType::document, "text/vcard; charset=utf-8")},
            {"$word", fileNamed("lease.docx", FileType::document,
                                "application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
            {"$pdf", fileNamed("plan.pdf", FileType::document, "Application/PDF")},
            {"$lost", std::nullopt},
        };
    }
};

TEST_F(AttachmentResolverTest, TheValueNamesMessagesWhoseFilesItTakes)
{
    struct Case
    {
        const char* what;
        FileType type;
        bool multiple;
        Json value;
        // Names in the order the value gives its ids, after repeats are removed.
        std::vector<std::string> files;
        std::vector<std::string> problems;
    };
    // A bare string counts as a list of one id, while a number or an object is refused as a whole.
    // Inside a list, repeats and non-strings are skipped without a problem text, so four entries
    // give two files. A one-file field keeps the last of its files, p3.png. Contact cards and Word
    // files are refused even where the field takes any file. One byte over the limit still reads
    // as 100.0 MB, because the size is rounded to one decimal.
    const std::vector<Case> cases = {
        {"one text id", FileType::image, true, "$photo1", {"p1.jpg"}, {}},
        {"a number", FileType::image, true, 5, {}, {"`photos` takes a list of message ids. Nothing attached."}},
        {"an object", FileType::image, true, Json::object(), {}, {"`photos` takes a list of message ids. Nothing attached."}},
        {"repeats and non-texts", FileType::image, true, Json::parse(R"(["$photo1", 3, "$photo1", "$photo2"])"),
         {"p1.jpg", "p2.jpg"}, {}},
        {"text, sticker and location messages", FileType::other, true, Json::parse(R"(["$text", "$sticker", "$pin"])"),
         {}, {"`$text` has no file to attach.", "`$sticker` has no file to attach.", "`$pin` has no file to attach."}},
        {"an unknown id", FileType::other, true, Json::parse(R"(["$nowhere"])"), {}, {"`$nowhere` has no file to attach."}},
        {"exactly the limit, and one byte more", FileType::video, true, Json::parse(R"(["$exact", "$over"])"),
         {"clip.mp4"}, {"The file in `$over` is 100.0 MB, over the 100 MB limit. The user can add it by hand."}},
        {"three images on a one-file field", FileType::image, false, Json::parse(R"(["$photo1", "$photo2", "$photo3"])"),
         {"p3.png"}, {"`photos` takes one file, so only the one in `$photo3` was kept."}},
        {"a contact card", FileType::other, true, "$card", {},
         {"\"Anna.vcf\" is a contact card, not a file: put the person it names on a contact field instead."}},
        {"a Word file on a field of any file", FileType::other, true, "$word", {},
         {"\"lease.docx\" is a application/vnd.openxmlformats-officedocument.wordprocessingml.document document. Only "
          "PDFs can be attached; the user has to add this one by hand."}},
        {"a Word file on a document field", FileType::document, true, "$word", {},
         {"\"lease.docx\" is a application/vnd.openxmlformats-officedocument.wordprocessingml.document document. Only "
          "PDFs can be attached; the user has to add this one by hand."}},
        {"a PDF on a document field", FileType::document, true, "$pdf", {"plan.pdf"}, {}},
        {"a PDF on an image field", FileType::image, true, "$pdf", {},
         {"\"plan.pdf\" is document, and `photos` only takes images."}},
        {"a fetch that gave nothing", FileType::other, true, "$lost", {},
         {"The file in `$lost` could not be downloaded. Left off."}},
    };
    for (const Case& c : cases) {
        // A new resolver per case keeps remembered outcomes from passing between rows. The fetch
        // counts belong to the fixture and run on through all rows, so the check after the loop
        // covers the whole table.
        AttachmentResolver resolver(fetches.fetch());
        const AttachmentResolution got = resolve(resolver, c.type, c.multiple, c.value, all);
        const collection::Record record = recordOf("flats", "rec-9", {});
        std::vector<std::string> names;
        // The resolver returns functions rather than finished files, because the path depends on
        // the record. Called with rec-9, the one for p1.jpg gives `rec-9/p1.jpg`.
        for (const auto& make : got.files) {
            const files::RemoteFile remote = make(record);
            EXPECT_EQ(remote.path, QStringLiteral("rec-9/") + remote.name) << c.what;
            names.push_back(remote.name.toStdString());
        }
        EXPECT_EQ(names, c.files) << c.what;
        EXPECT_EQ(got.problems, c.problems) << c.what;
    }
    // Over the limit by its declaration: never fetched.
    EXPECT_EQ(fetches.count.count("$over"), 0u);
}

TEST_F(AttachmentResolverTest, AMessageOutsideTheRecordIsRefusedWhateverItHolds)
{
    AttachmentResolver resolver(fetches.fetch());
    // `$photo1` has a ready answer and would succeed if it were fetched. The permission check
    // comes before the fetch, so it leaves no count, and the refusal does not stop `$photo2` from
    // being attached.
    const auto got = resolve(resolver, FileType::image, true, Json::parse(R"(["$photo1", "$photo2"])"), {"$photo2"});
    ASSERT_EQ(got.files.size(), 1u);
    EXPECT_EQ(got.problems, std::vector<std::string>{
                                "`$photo1` is not one of this record's messages, so its file was not attached."});
    EXPECT_EQ(fetches.count.count("$photo1"), 0u);
}

TEST_F(AttachmentResolverTest, EachMessageIsFetchedOnceAFailureIncludedAndThreeRunAtATime)
{
    // Without ready answers every fetch stays open until the test completes it by hand.
    fetches.answers.clear();
    AttachmentResolver resolver(fetches.fetch());
    // Two records naming the same photos, both waiting at once.
    const auto first = field(FileType::other, true);
    auto a = resolver.resolve(first, Json::parse(R"(["$photo1", "$photo2", "$photo3", "$pdf"])"), messages, all);
    auto b = resolver.resolve(first, Json::parse(R"(["$photo3", "$photo1", "$lost"])"), messages, all);
    // The two calls name seven ids but only five different messages. Three take a place and two
    // wait, `$pdf` before `$lost`. Both numbers hold right after the calls, before any fetch has
    // begun.
    EXPECT_EQ(resolver.gate().running(), 3u);
    EXPECT_EQ(resolver.gate().waiting(), 2u);
    // The fetches that took a place begin in posted steps of their own.
    ::pellum::test::settle();
    EXPECT_EQ(fetches.pending.size(), 3u);
    EXPECT_TRUE(fetches.pending.count("$photo1") && fetches.pending.count("$photo2") && fetches.pending.count("$photo3"));
    fetches.pending.at("$photo2").complete(FetchedFile{fileNamed("p2.jpg", FileType::image, "image/jpeg")});
    // The place the second photo frees goes to the earliest waiter.
    ASSERT_TRUE(spinUntil([&] { return fetches.pending.count("$pdf") != 0; }));
    // One finished fetch admits one waiter, so `$lost` still has to wait and three remain running.
    EXPECT_EQ(fetches.pending.count("$lost"), 0u);
    EXPECT_EQ(resolver.gate().running(), 3u);
    // A failed download must not fail the whole resolution. It becomes a problem text for each
    // record that named the message, and the other files are still attached.
    fetches.pending.at("$photo1").completeError(RecoverableError("connection reset"));
    fetches.pending.at("$photo3").complete(FetchedFile{fileNamed("p3.png", FileType::image, "image/png")});
    fetches.pending.at("$pdf").complete(FetchedFile{fileNamed("plan.pdf", FileType::document, "application/pdf")});
    ASSERT_TRUE(spinUntil([&] { return fetches.pending.count("$lost") != 0; }));
    // A result with neither a file nor a refusal ends in the same text as the download that failed
    // with an error.
    fetches.pending.at("$lost").complete(FetchedFile{});
    const AttachmentResolution gotA = await(a);
    const AttachmentResolution gotB = await(b);
    // The first record named four messages and loses only `$photo1`. The second named three and
    // loses `$photo1` and `$lost`, which leaves the third photo.
    EXPECT_EQ(gotA.files.size(), 3u);
    EXPECT_EQ(gotA.problems, std::vector<std::string>{"The file in `$photo1` could not be downloaded. Left off."});
    EXPECT_EQ(gotB.files.size(), 1u);
    EXPECT_EQ(gotB.problems, (std::vector<std::string>{"The file in `$photo1` could not be downloaded. Left off.",
                                                       "The file in `$lost` could not be downloaded. Left off."}));
    for (const char* id : {"$photo1", "$photo2", "$photo3", "$pdf", "$lost"})
        EXPECT_EQ(fetches.count[id], 1) << id;
    // Asked again later: the remembered outcome, no new fetch.
    const auto again = resolve(resolver, FileType::other, true, Json::parse(R"(["$photo1", "$photo3"])"), all);
    EXPECT_EQ(again.files.size(), 1u);
    EXPECT_EQ(again.problems, std::vector<std::string>{"The file in `$photo1` could not be downloaded. Left off."});
    EXPECT_EQ(fetches.count["$photo1"], 1);
    EXPECT_EQ(resolver.gate().running(), 0u);
}

TEST_F(AttachmentResolverTest, RefusalsOnTheWayNameTheRealSize)
{
    // Both photos declare small sizes, 2000 and 3000 bytes, so they pass the check made before
    // fetching. The refusal comes from the fetch itself, together with the size it found.
    AttachmentResolver resolver([](chat::ChatEventPtr event) {
        FetchedFile refused;
        refused.refusal = event->id() == QLatin1String("$photo1") ? FetchedFile::Refusal::overLimit
                                                                  : FetchedFile::Refusal::sizeMismatch;
        // 125829120 / 1048576 is exactly 120, shown as 120.0 MB. The other size is 5242880 + 1000
        // = 5243880 bytes, which the text sets against the 3000 declared.
        refused.size = event->id() == QLatin1String("$photo1") ? 125829120 : 5 * 1048576 + 1000;
        return Future<FetchedFile>::ready(refused);
    });
    const auto got = resolve(resolver, FileType::image, true, Json::parse(R"(["$photo1", "$photo2"])"), all);
    EXPECT_TRUE(got.files.empty());
    EXPECT_EQ(got.problems,
              (std::vector<std::string>{
                  "The file in `$photo1` is 120.0 MB, over the 100 MB limit. The user can add it by hand.",
                  "The file in `$photo2` has 5243880 bytes although its message gives 3000, so it was not attached. "
                  "The user can add it by hand."}));
}

TEST(ConcurrencyGateTest, AFailedTaskFreesItsPlaceAndWaitersStartInArrivalOrder)
{
    // With a single place the tasks run strictly one after another, so the order of starts is the
    // order in which the gate admits them.
    async::ConcurrencyGate gate(1);
    Completer<int> first;
    std::vector<int> started;
    auto a = gate.run<int>([&] {
        started.push_back(1);
        return first.future();
    });
    auto b = gate.run<int>([&] {
        started.push_back(2);
        return Future<int>::ready(2);
    });
    // This task throws before it returns a future. The gate has to turn that into a failed result
    // and free the place, just as it does for a future that fails later.
    auto c = gate.run<int>([&]() -> Future<int> {
        started.push_back(3);
        throw StateError("broken task");
    });
    EXPECT_TRUE(started.empty()) << "a task never starts inside its caller's turn";
    // Draining runs the posted steps, but only the first task starts. Its future is still open and
    // holds the one place, so the other two keep waiting.
    async::Scheduler::drain();
    EXPECT_EQ(started, std::vector<int>{1});
    EXPECT_EQ(gate.waiting(), 2u);
    first.completeError(RecoverableError("first failed"));
    // The third task is the last to be admitted, so once its result is ready the first two have
    // finished as well.
    ASSERT_TRUE(spinUntil([&] { return c.isReady(); }));
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(a.hasError());
    EXPECT_EQ(b.result(), 2);
    EXPECT_TRUE(c.hasError());
    // Zero here shows that each way of ending gave the place back: a failed future, a value and a
    // thrown error.
    EXPECT_EQ(gate.running(), 0u);
}

} // namespace
} // namespace pellum::dorvik::test
