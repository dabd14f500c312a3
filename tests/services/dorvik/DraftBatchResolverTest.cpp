// The draft batch resolver: checks, contacts, files and values, builds, the reply hint,
// holds, and batches of parallel calls over one run's shared state.
#include "DraftingFixtures.h"
#include "FakeContactStaging.h"
#include "FakeDraftLookups.h"
#include "FakeRecordLookups.h"
#include "ResolverFixtures.h"

#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"
#include "services/dorvik/drafting/LocationResolver.h"

#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RequiredPortCases.h"

#include <gtest/gtest.h>

#include <map>
#include <variant>

namespace pellum::dorvik::test {
namespace draft_batch_resolver_test {

using chat::ChatContentType;
using collection::Collection;
using collection::Record;
using collection::RecordChat;
using pellum::test::await;
using pellum::test::spinUntil;

// Field settings that make the resolver compare a value with those of other records before it
// saves a draft.
const Json kUniqueField = Json::parse(R"({"unique": true})");
const utils::Instant kBatchNow{std::chrono::milliseconds(1767700000000)};
const QString kBatchMe = QStringLiteral("user-me");

//! The hints of \a outcome other than the one about replies.
std::vector<std::string> fileHints(const DraftOutcome& outcome)
{
    std::vector<std::string> hints;
    for (const std::string& hint : outcome.hints)
        if (hint.find("reply to this record") == std::string::npos)
            hints.push_back(hint);
    return hints;
}

// Joins with " | ", so the marks of a rendered record and the lines of a failure message stay on
// one line.
std::string linesOf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : " | ") + line;
    return out;
}

// Runs a real resolver over scripted ports. The constructor wires each port to a member, and the
// ports read that member when they are called, so a test can change hits, runs or holdFetches
// after construction. The state of a run (known, held, kept) lives in shared pointers that every
// context() hands on, so two calls of run() in one test act as two tool calls of the same run.
class DraftBatchResolverTest : public ::testing::Test
{
protected:
    DraftBatchResolverTest()
    {
        // Three rooms: four messages in !a, one in !b and a forwarded copy in !c. The ids matter:
        // "$reply-elm-street" begins just one of them, while "$flat-elm-street" begins two, and
        // the tests on short ids build on that.
        messages = draftMessages({
            EventSpec("$flat-elm-street-01", "Two rooms on Elm street, 900 a month").inRoom("!a"),
            EventSpec("$flat-elm-street-02", "Call Rosa on +1 555 000 2222").inRoom("!a"),
            EventSpec("$photo-elm-street-03", "elm.jpg").inRoom("!a").kind(ChatContentType::image)
                .media("mxc://pellum.test/elm"),
            EventSpec("$reply-elm-street-04", "Is it still free?").inRoom("!a"),
            EventSpec("$flat-oak-road-0001", "Flat on Oak road").inRoom("!b"),
            EventSpec("$forward-elm-st-05", "\u21B7 Forwarded Two rooms on Elm street, 900 a month").inRoom("!c"),
        });
        // The reply of the fourth message to the first.
        std::vector<RoomMessagePtr> list;
        // Two messages need fields beyond those set above: the reply target and the forwarded
        // flag. Each gets a new event made from changed fields under its old id; the others are
        // passed on as they are, in the same order.
        for (const auto& [id, message] : messages.entries()) {
            if (id != "$reply-elm-street-04" && id != "$forward-elm-st-05") {
                list.push_back(message);
                continue;
            }
            chat::ChatEvent::Fields fields = message->event()->fields();
            if (id == "$forward-elm-st-05")
                fields.isForwarded = true;
            else
                fields.replyToEventId = QStringLiteral("$flat-elm-street-01");
            auto event = std::make_shared<chat::ChatEvent>(fields);
            list.push_back(std::make_shared<DorvikRoomMessageExtended>(event, id));
        }
        messages = DraftMessages(list);

        DraftBatchResolver::Deps deps;
        // The link reader finds no coordinates in any link, so no draft here gets a place from
        // one.
        deps.locations =
            std::make_shared<LocationResolver>(nullptr, [](const QUrl&) { return std::optional<location::Coordinates>(); });
        // Counts every download. With holdFetches set, operator[] creates the completer for that
        // event on first use, and the download stays open until the test completes it by id.
        deps.attachments = std::make_shared<AttachmentResolver>([this](chat::ChatEventPtr event) {
            ++fetches;
            if (holdFetches)
                return pending[event->id().toStdString()].future();
            return Future<FetchedFile>::ready(FetchedFile(photo(event->id().toStdString())));
        });
        deps.contacts.contacts = contacts;
        deps.contacts.cards = [](const chat::ChatEvent&) -> chat::ContactCards { return std::nullopt; };
        deps.lookups = lookups;
        deps.records = records;
        deps.environment = workspace.sharedEnvironment();
        // A fixed short card in place of the real rendering, so the held and skipped texts can be
        // compared in full.
        deps.render = [](const Record& record, const Collection&, const std::vector<std::string>& marks) {
            return "[record " + record.uid().toStdString() + " · " + linesOf(marks) + "]";
        };
        // Records what was asked before it answers, so a test can check the phrase and the
        // excluded room. A set searchFailure wins over hits.
        deps.phraseSearch = [this](QString phrase, QString excluded) {
            searches.emplace_back(phrase.toStdString(), excluded.toStdString());
            if (searchFailure)
                return Future<std::vector<chat::PhraseHit>>::failed(searchFailure);
            return Future<std::vector<chat::PhraseHit>>::ready(hits);
        };
        // Notes how many room messages were handed over, then answers from the script by event id.
        // An event without a script has no files beside it.
        deps.fileRunsBeside = [this](const std::vector<chat::ChatEventPtr>& roomEvents, const QString& eventId) {
            besideAsked.push_back(roomEvents.size());
            const auto scripted = runs.find(eventId.toStdString());
            return scripted == runs.end() ? std::vector<FileRun>() : scripted->second;
        };
        deps.isFile = [](const chat::ChatEvent& event) {
            return event.contentType() == ChatContentType::image || event.contentType() == ChatContentType::file;
        };
        deps.now = [] { return kBatchNow; };
        resolver = std::make_unique<DraftBatchResolver>(std::move(deps));
    }

    static DownloadedFile photo(const std::string& id)
    {
        return fileNamed(id + ".jpg", files::FileType::image, "image/jpeg");
    }

    // Built anew for each call, but over the same known, held and kept objects. That is what lets
    // a second send of a held draft find the key left by the first.
    DraftBatchContext context(bool strict = true)
    {
        DraftBatchContext made;
        made.messages = messages;
        made.staging = staging;
        made.organisationUid = QStringLiteral("org-1");
        made.me = kBatchMe;
        made.strictSources = strict;
        made.knownRecords = known;
        made.heldKeys = held;
        made.keptRecords = kept;
        // Collects the uids of the records the resolver reports as found, across all calls of the
        // test.
        made.onFound = [this](const std::vector<Record>& records) {
            for (const Record& record : records)
                found.push_back(record.uid().toStdString());
        };
        return made;
    }

    // Without an existing record the request asks for a new one; update() differs only in setting
    // that member. The index is the number the answer is matched by, so requests sent in one batch
    // are given different ones.
    DraftRequest request(const Collection& in, std::vector<std::string> ids, Json fields, int index = 1)
    {
        DraftRequest made{index, in, std::nullopt, std::move(ids), std::move(fields), std::nullopt, {}, 0};
        return made;
    }

    DraftRequest update(const Record& existing, const Collection& in, std::vector<std::string> ids, Json fields)
    {
        DraftRequest made = request(in, std::move(ids), std::move(fields));
        made.existing = existing;
        return made;
    }

    //! A stored record of flats titled \a title, linked to \a chats, with \a extra values.
    std::shared_ptr<const Record> storedFlat(const std::string& uid, const std::string& title,
                                             std::vector<RecordChat> chats, bool reviewed = true,
                                             std::vector<collection::FieldValuePtr> extra = {})
    {
        // The organisation is the one context() uses. updatedAt is fixed, because the "Last
        // changed" mark in the expected cards is worked out from it.
        Record::Make make;
        make.collection = flats.uid();
        make.uid = QString::fromStdString(uid);
        make.organisationId = QStringLiteral("org-1");
        make.reviewed = reviewed;
        make.createdByUid = kBatchMe;
        make.updatedAt = utils::Instant{std::chrono::milliseconds(1767000000000)};
        make.values = {textValue(fieldNamed(flats, "title"), uid, title)};
        for (collection::FieldValuePtr& value : extra)
            make.values.push_back(value);
        make.chats = std::move(chats);
        auto record = std::make_shared<const Record>(Record::make(std::move(make)));
        // The known records are read back through lock(), so being known does not keep a record
        // alive. This list holds it to the end of the test, even if the test drops its own
        // pointer.
        owned.push_back(record);
        return record;
    }

    static RecordChat chatOf(const std::string& room, const std::string& event)
    {
        RecordChat chat;
        chat.roomId = QString::fromStdString(room);
        chat.eventId = QString::fromStdString(event);
        return chat;
    }

    // Waits for the whole batch. Strict is the default; passing false makes every message of the
    // context a source and turns off some holds and hints.
    std::vector<DraftOutcome> run(std::vector<DraftRequest> requests, bool strict = true)
    {
        return await(resolver->resolve(std::move(requests), context(strict)));
    }

    DraftingEnvironment workspace;
    Collection listings = everyKindCollection();
    const Json stages = Json::parse(R"({"options":[{"uid":"s-open","label":"Open","value":"Open"},
        {"uid":"s-let","label":"Let","value":"Let"}]})");
    // The collection most tests draft into. Only its title is unique, so a repeated title is the
    // one value that can cause a unique clash here. Requests name the fields by their labels in
    // lower case, such as `landlord` or `photos`.
    Collection flats = collectionOf("flats", "Flats",
                                    {{"text", "Title", kUniqueField},
                                     {"status", "Stage", stages},
                                     {"contact", "Landlord"},
                                     {"file", "Photos", Json::parse(R"({"fileType":"image","multiple":true})")},
                                     {"number", "Rooms"}},
                                    0);
    DraftMessages messages;
    std::shared_ptr<pellum::test::FakeContactService> contacts = std::make_shared<pellum::test::FakeContactService>();
    std::shared_ptr<FakeContactStaging> staging = std::make_shared<FakeContactStaging>();
    std::shared_ptr<FakeDraftLookups> lookups = std::make_shared<FakeDraftLookups>();
    std::shared_ptr<FakeRecordLookups> records = std::make_shared<FakeRecordLookups>();
    std::shared_ptr<KnownRecords> known = std::make_shared<KnownRecords>();
    // Keys of the drafts already held once. A draft whose key is in here is let through on its
    // next send.
    std::shared_ptr<std::set<std::string>> held = std::make_shared<std::set<std::string>>();
    std::shared_ptr<std::vector<std::shared_ptr<const Record>>> kept =
        std::make_shared<std::vector<std::shared_ptr<const Record>>>();
    std::vector<std::shared_ptr<const Record>> owned;
    std::vector<std::string> found;
    std::map<std::string, std::vector<FileRun>> runs;
    // One entry per call of fileRunsBeside: the number of room messages it was given.
    std::vector<std::size_t> besideAsked;
    std::vector<chat::PhraseHit> hits;
    std::vector<std::pair<std::string, std::string>> searches;
    // Null means the phrase search succeeds and answers with hits.
    std::exception_ptr searchFailure;
    bool holdFetches = false;
    int fetches = 0;
    std::map<std::string, Completer<FetchedFile>> pending;
    // Declared last and so destroyed first: its ports capture this and reach the members above.
    std::unique_ptr<DraftBatchResolver> resolver;
};

// One row of the check table. A row with a reason expects to be turned away, and its problems and
// holds are then not looked at; a row with an empty reason expects to pass with exactly these
// problems and this number of holds.
struct CheckCase
{
    const char* name;
    std::vector<std::string> ids;
    Json fields;
    bool strict;
    bool oneRoom;
    std::vector<UnlistedPair> unlisted;
    //! The reason, or empty when the draft passes.
    std::string reason;
    std::vector<std::string> problems;
    std::size_t holds = 0;
};

TEST_F(DraftBatchResolverTest, CheckTurnsAwayOrPassesByTheTable)
{
    const Json titled = Json::parse(R"({"title":"Elm street"})");
    // The rows fall into three outcomes. A draft is turned away when it has no usable message,
    // mixes rooms where one is required, or lacks a title, and a blank title counts as none. It
    // passes with a problem when a part can be dropped, such as an unknown key; a null value is
    // dropped without a word. It passes with a hold when a single choice is both set and listed as
    // unlisted. For a multi-select the same conflict is only a problem, and " balcony " matches
    // "Balcony" despite case and spaces.
    const std::vector<CheckCase> cases = {
        {"strict, all ids outside", {"$nope1", "$nope2"}, titled, true, false, {},
         "None of its message_ids ($nope1, $nope2) is a message in this chat. Copy each id exactly as it appears "
         "in the `<chat_message id=\"…\">` tag, with everything after the colon.", {}},
        {"strict, no ids", {}, titled, true, false, {},
         "It has no message_ids. Every record must name the messages it was drafted from.", {}},
        {"strict, one outside", {"$flat-elm-street-01", "$nope1"}, titled, true, false, {}, "",
         {"Ignored message_ids that are not in this chat: $nope1."}},
        {"loose, no ids", {}, titled, false, false, {}, "", {}},
        {"one room per record, two rooms", {"$flat-elm-street-01", "$flat-oak-road-0001"}, titled, true, true, {},
         "Its messages come from 2 different chats. A record's messages must all be from one chat.", {}},
        {"two rooms allowed", {"$flat-elm-street-01", "$flat-oak-road-0001"}, titled, true, false, {}, "", {}},
        {"unknown key and a null", {"$flat-elm-street-01"},
         Json::parse(R"({"title":"Elm","colour":"red","rooms":null})"), true, false, {}, "",
         {"`colour` is not a field of Listings, so it was ignored."}},
        {"team members", {"$flat-elm-street-01"}, Json::parse(R"({"title":"Elm","agent":"u1"})"), true, false, {},
         "", {"`agent` holds team members, which you cannot set; ignored."}},
        {"no title", {"$flat-elm-street-01"}, Json::parse(R"({"rooms":2})"), true, false, {},
         "Its title field `title` is not set. Every new record needs one.", {}},
        {"blank title", {"$flat-elm-street-01"}, Json::parse(R"({"title":"  "})"), true, false, {},
         "Its title field `title` is not set. Every new record needs one.", {}},
        {"status and unlisted", {"$flat-elm-street-01"}, Json::parse(R"({"title":"Elm","stage":"Open"})"), true,
         false, {{"Stage", "Reserved"}}, "", {}, 1},
        {"multi-select and unlisted", {"$flat-elm-street-01"},
         Json::parse(R"({"title":"Elm","extras":["Balcony"]})"), true, false, {{"Extras", " balcony "}}, "",
         {"\" balcony \" is both chosen in `extras` and in `unlisted`. Keep it in one place."}},
        {"unlisted of an unset field", {"$flat-elm-street-01"}, titled, true, false, {{"Stage", "Reserved"}}, "", {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        DraftRequest asked = request(listings, c.ids, c.fields);
        asked.unlisted = c.unlisted;
        DraftBatchContext ctx = context(c.strict);
        ctx.oneRoomPerRecord = c.oneRoom;
        // Called directly and without the ports, so the table covers the checks that need only the
        // request and the context.
        const auto checked = DraftBatchResolver::_check(asked, ctx);
        if (!c.reason.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(checked));
            EXPECT_EQ(std::get<std::string>(checked), c.reason);
            continue;
        }
        // The text is read from the variant only when the assertion fails, which is when the
        // variant does hold a text.
        ASSERT_TRUE(std::holds_alternative<DraftBatchResolver::Checked>(checked)) << std::get<std::string>(checked);
        const auto& passed = std::get<DraftBatchResolver::Checked>(checked);
        EXPECT_EQ(passed.problems, c.problems);
        EXPECT_EQ(passed.holds.size(), c.holds);
        // A strict draft may draw only on the messages it names. A loose one draws on all messages
        // of the context, even when it names none.
        if (!c.strict)
            EXPECT_EQ(passed.sources.size(), messages.size());
        else
            EXPECT_EQ(passed.sources, passed.messageIds);
    }
}

// Looks at the same hold twice: as the check returns it, and as the text the whole resolver makes
// of it. A single hold reads as prefix, reason, line break and answer; several at once are
// numbered instead.
TEST_F(DraftBatchResolverTest, TheSelectAndUnlistedHoldQuotesBothValues)
{
    DraftRequest asked = request(listings, {"$flat-elm-street-01"}, Json::parse(R"({"title":"Elm","stage":"Open"})"));
    asked.unlisted = {{"Stage", "Reserved"}};
    const auto checked = std::get<DraftBatchResolver::Checked>(DraftBatchResolver::_check(asked, context()));
    ASSERT_EQ(checked.holds.size(), 1u);
    EXPECT_EQ(checked.holds[0].why,
              "`stage` is set to \"Open\" and `unlisted` also holds \"Reserved\" for it. A single choice is one or "
              "the other: leave `stage` out, or drop the `unlisted` entry.");
    EXPECT_EQ(checked.holds[0].answer, "Send it again once, corrected, or as it is when you are sure.");

    const auto first = run({asked});
    EXPECT_FALSE(first[0].record);
    EXPECT_EQ(*first[0].reason, "Held, not saved: " + checked.holds[0].why + "\n" + checked.holds[0].answer);
    EXPECT_TRUE(first[0].notes.empty());
    // The identical request goes through on its second send, because the first left its key in
    // held. The hold asks for a second look and does not forbid the draft.
    const auto again = run({asked});
    EXPECT_TRUE(again[0].record);
}

TEST_F(DraftBatchResolverTest, UpdatesThatChangeNothingOrOnlyLinkAMessage)
{
    const auto draft = storedFlat("rec-draft", "Elm", {chatOf("!a", "$flat-elm-street-01")}, false);
    const auto reviewed = storedFlat("rec-rev", "Elm", {chatOf("!a", "$flat-elm-street-01")}, true);
    const std::string nothing = "It changes nothing that can change on an existing record.";
    struct Case
    {
        const char* name;
        std::shared_ptr<const Record> existing;
        std::vector<std::string> ids;
        bool passes;
    };
    // A draft may gain a message with no field changed, since linking is a change to it. A
    // reviewed record may not, and naming only messages that are already linked changes nothing
    // for either.
    for (const Case& c : std::vector<Case>{{"draft, linked message only", draft, {"$flat-elm-street-01"}, false},
                                           {"draft, one new message", draft,
                                            {"$flat-elm-street-01", "$flat-elm-street-02"}, true},
                                           {"reviewed, one new message", reviewed,
                                            {"$flat-elm-street-01", "$flat-elm-street-02"}, false}}) {
        SCOPED_TRACE(c.name);
        const auto checked = DraftBatchResolver::_check(update(*c.existing, flats, c.ids, Json::object()), context());
        if (c.passes)
            EXPECT_TRUE(std::holds_alternative<DraftBatchResolver::Checked>(checked));
        else
            EXPECT_EQ(std::get<std::string>(checked), nothing);
    }
    // The same case through the whole resolver: the new message is linked next to the old one, and
    // the title stays the only value because the update sent no fields.
    known->insert(draft->uid(), draft);
    const auto outcomes = run({update(*draft, flats, {"$flat-elm-street-01", "$flat-elm-street-02"}, Json::object())});
    ASSERT_TRUE(outcomes[0].record);
    EXPECT_EQ(outcomes[0].record->chats().size(), 2u);
    EXPECT_EQ(outcomes[0].record->values().size(), 1u);
}

// The first request fails on purpose, to show that a refused draft keeps its place in the answer
// and does not affect the one after it. In the second, three ids come down to a single linked
// message.
TEST_F(DraftBatchResolverTest, CompletesIdsCountsARepeatOnceAndAnswersInOrder)
{
    const auto outcomes = run({
        request(flats, {"$nope"}, Json::parse(R"({"title":"Nowhere"})"), 1),
        request(flats, {"$flat-elm-street", "$flat-elm-street-01", "$flat-elm-street-01"},
                Json::parse(R"({"title":"Elm street","rooms":2})"), 2),
    });
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].request.index, 1);
    EXPECT_FALSE(outcomes[0].record);
    EXPECT_TRUE(outcomes[0].notes.empty());
    ASSERT_TRUE(outcomes[1].record);
    EXPECT_EQ(outcomes[1].request.index, 2);
    EXPECT_EQ(outcomes[1].record->chats().size(), 1u);
    // A saved draft joins the known records, so later calls of the run can find it by uid.
    EXPECT_TRUE(known->value(outcomes[1].record->uid()).lock());
}

TEST_F(DraftBatchResolverTest, AShortIdIsCompletedWithANote)
{
    // "$reply-elm-street" is the start of exactly one id in the context, "$reply-elm-street-04",
    // so it can be completed without doubt. The draft is saved and the note tells the model to
    // write ids in full.
    const auto outcomes = run({request(flats, {"$reply-elm-street"}, Json::parse(R"({"title":"Elm"})"))});
    ASSERT_TRUE(outcomes[0].record);
    ASSERT_EQ(outcomes[0].notes.size(), 1u);
    EXPECT_EQ(outcomes[0].notes[0],
              "message ids: 1 completed to the full id. Write each id exactly as shown, with everything after the "
              "colon.");
}

TEST_F(DraftBatchResolverTest, AnUnparsableTitleTurnsTheDraftAwayAndLeavesNoKnownRecord)
{
    // Here the number field Rooms is the title, so a value that is not a number, "many", costs the
    // record its title and not just a field.
    const Collection counted = collectionOf("counts", "Counts", {{"number", "Rooms"}, {"text", "Note"}}, 0);
    const auto outcomes =
        run({request(counted, {"$flat-elm-street-01"}, Json::parse(R"({"rooms":"many","note":"x"})"))});
    ASSERT_FALSE(outcomes[0].record);
    // rfind with position 0 matches only at the start of the text; the rest of the reason is left
    // open and printed on failure.
    EXPECT_EQ(outcomes[0].reason->rfind("Its title could not be saved: Rooms could not be saved", 0), 0u)
        << *outcomes[0].reason;
    // A draft that fails while its values are built must leave nothing behind, or later drafts
    // would be compared with a record that was never saved.
    EXPECT_TRUE(known->isEmpty());
}

TEST_F(DraftBatchResolverTest, TheReplyHintForANewAndForAReviewedRecord)
{
    // Both hints share this start and differ in the ending. A new draft can still take a message
    // alone, so it is told so; a reviewed record turns away an update that only links a message,
    // so the hint must not offer that.
    const std::string start = "1 message reply to this record's messages and is not in it: $reply-elm-street-04. "
                              "Add the ones about this record with `updates`, in `message_ids` beside what they change";
    const auto fresh = run({request(flats, {"$flat-elm-street-01"}, Json::parse(R"({"title":"Elm"})"))});
    ASSERT_EQ(fresh[0].hints.size(), 1u);
    EXPECT_EQ(fresh[0].hints[0], start + ", or alone when they change nothing.");

    const auto reviewed = storedFlat("rec-rev", "Oak", {chatOf("!a", "$flat-elm-street-01")});
    const auto changed = run({update(*reviewed, flats, {"$flat-elm-street-01"}, Json::parse(R"({"rooms":3})"))});
    ASSERT_TRUE(changed[0].record);
    ASSERT_EQ(changed[0].hints.size(), 1u);
    EXPECT_EQ(changed[0].hints[0], start + ".");
    // The reviewed record was never put among the known ones, and changing it does not add it
    // either.
    EXPECT_FALSE(known->contains(reviewed->uid()));
}

TEST_F(DraftBatchResolverTest, FilesAreAttachedWithANote)
{
    // The photo is named twice, as a source message and as a value of `photos`, and is still
    // downloaded once.
    const auto outcomes = run({request(flats, {"$flat-elm-street-01", "$photo-elm-street-03"},
                                       Json::parse(R"({"title":"Elm","photos":["$photo-elm-street-03"]})"))});
    ASSERT_TRUE(outcomes[0].record);
    EXPECT_EQ(outcomes[0].notes, (std::vector<std::string>{"photos: 1 attached"}));
    EXPECT_EQ(fetches, 1);
}

// Both drafts sit in one batch and describe the same person, whose phone number stands in the
// message they name. The second must reuse the contact staged for the first; staging two would
// leave a duplicate person behind.
TEST_F(DraftBatchResolverTest, TwoDraftsNamingOneNewPersonShareTheStagedContact)
{
    const Json rosa = Json::parse(R"({"name":"Rosa","phone":"+1 555 000 2222"})");
    Json first = Json::parse(R"({"title":"Elm"})");
    first["landlord"] = rosa;
    Json second = Json::parse(R"({"title":"Oak"})");
    second["landlord"] = rosa;
    const auto outcomes = run({request(flats, {"$flat-elm-street-02"}, first, 1),
                               request(flats, {"$flat-elm-street-02"}, second, 2)},
                              false);
    ASSERT_TRUE(outcomes[0].record) << *outcomes[0].reason;
    ASSERT_TRUE(outcomes[1].record) << *outcomes[1].reason;
    ASSERT_EQ(staging->staged.size(), 1u) << linesOf(outcomes[1].notes) << linesOf(outcomes[1].problems);
    // Not just one staged contact: both records must also point at it.
    EXPECT_EQ(lookups->referencedContactUids(*outcomes[0].record), lookups->referencedContactUids(*outcomes[1].record));
}

// "sunny  FLAT!" clashes with "Sunny flat", so the comparison of unique values ignores case,
// repeated spaces and punctuation, while the text quotes the value as it was sent.
TEST_F(DraftBatchResolverTest, AUniqueClashIsHeldOnceAndTheResendIsDrafted)
{
    const auto other = storedFlat("rec-sunny", "Sunny flat", {chatOf("!b", "$flat-oak-road-0001")});
    known->insert(other->uid(), other);
    const DraftRequest asked = request(flats, {"$flat-elm-street-01"}, Json::parse(R"({"title":"sunny  FLAT!"})"));

    const auto first = run({asked});
    ASSERT_FALSE(first[0].record);
    EXPECT_EQ(*first[0].reason,
              "Held, not saved: Flats keeps these values unique, and another record already holds them:\n"
              "- `title` \"sunny  FLAT!\" is on rec-sunny.\n"
              "[record rec-sunny · Last changed: 2025-12-29]\n"
              "If it is the same thing as one of them, send what is new under `updates` with that record_uid; when "
              "nothing is, a draft takes these `message_ids` alone, linking this chat to it.\n"
              "If it is a different thing, send it again unchanged and it is saved. Never change a value to get past "
              "this: every value stays what the messages say.");
    // Still only rec-sunny: the held draft was not left among the known records, where it would
    // clash with its own second send.
    EXPECT_EQ(known->size(), 1);
    EXPECT_EQ(found, (std::vector<std::string>{"rec-sunny"}));
    // The key is made of the collection, the message ids and a fixed ending. The title is no part
    // of it, so a corrected draft from the same messages counts as the answer to the hold.
    EXPECT_EQ(*held, (std::set<std::string>{"flats|$flat-elm-street-01|held"}));

    const auto again = run({asked});
    ASSERT_TRUE(again[0].record);
    EXPECT_EQ(known->size(), 2);

    // One more message gives another key, so this draft is held afresh. The ids were sent as 02,
    // 01 and the key has them as 01, 02: their order makes no difference.
    const auto more = run({request(flats, {"$flat-elm-street-02", "$flat-elm-street-01"},
                                   Json::parse(R"({"title":"sunny  FLAT!"})"))});
    EXPECT_FALSE(more[0].record);
    EXPECT_TRUE(held->count("flats|$flat-elm-street-01,$flat-elm-street-02|held"));
}

// Both records already share a title, but the update sets only the rooms. Unique values are
// compared just when the request sets them; otherwise an old clash would block every later change
// to the record.
TEST_F(DraftBatchResolverTest, AnUpdateNotSettingTheUniqueFieldIsNotHeld)
{
    const auto other = storedFlat("rec-sunny", "Sunny flat", {chatOf("!b", "$flat-oak-road-0001")});
    const auto mine = storedFlat("rec-mine", "Sunny flat", {chatOf("!a", "$flat-elm-street-01")}, false);
    known->insert(other->uid(), other);
    known->insert(mine->uid(), mine);
    const auto outcomes = run({update(*mine, flats, {"$flat-elm-street-01"}, Json::parse(R"({"rooms":4})"))});
    EXPECT_TRUE(outcomes[0].record) << outcomes[0].reason.value_or("");
}

TEST_F(DraftBatchResolverTest, AHeldDraftUpdatePutsThePreviousStateBack)
{
    const auto other = storedFlat("rec-sunny", "Sunny flat", {chatOf("!b", "$flat-oak-road-0001")});
    const auto mine = storedFlat("rec-mine", "Elm", {chatOf("!a", "$flat-elm-street-01")}, false);
    known->insert(other->uid(), other);
    known->insert(mine->uid(), mine);
    const auto outcomes =
        run({update(*mine, flats, {"$flat-elm-street-01"}, Json::parse(R"({"title":"Sunny Flat"})"))});
    ASSERT_FALSE(outcomes[0].record);
    // The very same object is back, not a copy with the refused title. Without this, later drafts
    // of the run would see a change that was never saved.
    EXPECT_EQ(known->value(mine->uid()).lock(), mine);
}

// The first reason comes from the check and the second from the comparison with known records, yet
// both arrive in one text. They have to, because one hold uses up the key: the next send is saved
// whatever it says.
TEST_F(DraftBatchResolverTest, TwoReasonsAtOnceAreNumberedWithBothAnswers)
{
    const auto other = storedFlat("rec-sunny", "Sunny flat", {chatOf("!b", "$flat-oak-road-0001")});
    known->insert(other->uid(), other);
    DraftRequest asked =
        request(flats, {"$flat-elm-street-01"}, Json::parse(R"({"title":"Sunny flat","stage":"Open"})"));
    asked.unlisted = {{"Stage", "Reserved"}};
    const auto outcomes = run({asked});
    ASSERT_FALSE(outcomes[0].record);
    const std::string& reason = *outcomes[0].reason;
    EXPECT_EQ(reason.rfind("Held, not saved, for 2 reasons. Answer them all in one send: whatever you send next for "
                           "it is saved.\n1. `stage` is set to \"Open\"",
                           0),
              0u)
        << reason;
    EXPECT_NE(reason.find("\n2. Flats keeps these values unique"), std::string::npos);
    EXPECT_NE(reason.find("\n[record rec-sunny"), std::string::npos);
    // The answers come last, after the reasons and the card, in the order of the reasons.
    const std::string answers = "\nSend it again once, corrected, or as it is when you are sure.\nIf it is a "
                                "different thing, send it again unchanged and it is saved. Never change a value to "
                                "get past this: every value stays what the messages say.";
    EXPECT_EQ(reason.substr(reason.size() - answers.size()), answers);
}

// Calls the hold directly with a finished record, so contact matching plays no part. Both stored
// records carry the contact c-rosa; they differ in the room they are linked to.
TEST_F(DraftBatchResolverTest, TheSameContactInAnotherChatHoldsAStrictNewRecord)
{
    const auto landlord = fieldNamed(flats, "landlord");
    const auto elsewhere = storedFlat("rec-oak", "Oak", {chatOf("!b", "$flat-oak-road-0001")}, true,
                                      {contactValue(landlord, "rec-oak", "c-rosa")});
    const auto sameChat = storedFlat("rec-elm", "Elm old", {chatOf("!a", "$flat-elm-street-02")}, true,
                                     {contactValue(landlord, "rec-elm", "c-rosa")});
    Record::Make make;
    make.collection = flats.uid();
    make.uid = QStringLiteral("rec-new");
    make.organisationId = QStringLiteral("org-1");
    make.values = {contactValue(landlord, "rec-new", "c-rosa")};
    make.chats = {chatOf("!a", "$flat-elm-street-01")};
    const Record built = Record::make(std::move(make));
    // No fields are sent, so the contact can only be read from the built record.
    const DraftRequest asked = request(flats, {"$flat-elm-street-01"}, Json::object());

    struct Case
    {
        const char* name;
        std::vector<Record> stored;
        bool strict;
        bool nameOnly;
        bool lookupFails;
        std::optional<std::string> why;
    };
    const std::string where = "a record of Flats from another chat:";
    // Only a strict draft whose contact sits on a record of another room is held. A match by name
    // alone is held too, but with its own reason and an answer that offers to leave the contact
    // out. When the lookup fails and nothing is known, there is no hold: an error must not block a
    // draft.
    for (const Case& c : std::vector<Case>{
             {"another chat", {*elsewhere}, true, false, false, "its contact is already on " + where},
             {"the same chat", {*sameChat}, true, false, false, std::nullopt},
             {"not strict", {*elsewhere}, false, false, false, std::nullopt},
             {"by name only", {*elsewhere}, true, true, false,
              "`landlord` has no phone or email in its messages and matched by name only the contact on " + where},
             {"lookup fails", {*elsewhere}, true, false, true, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // Scripted anew for each row. The failure is also set back to null, or it would carry over
        // into the next row.
        lookups->records = c.stored;
        lookups->contactsFailure =
            c.lookupFails ? std::make_exception_ptr(std::runtime_error("database is locked")) : nullptr;
        auto checked = std::make_shared<DraftBatchResolver::Checked>();
        if (c.nameOnly)
            checked->nameOnly = {{QStringLiteral("c-rosa"), "landlord"}};
        const auto hold = await(resolver->_sameContactHold(asked, checked, built, context(c.strict)));
        ASSERT_EQ(hold.has_value(), c.why.has_value());
        if (!hold)
            continue;
        EXPECT_EQ(hold->why, *c.why);
        EXPECT_EQ(hold->answer, c.nameOnly ? "If it is the same person on a different one, send it again unchanged "
                                             "and it is saved. If it is someone else, send it again without `landlord`."
                                           : "If it is a different one, send it again unchanged and it is saved.");
        ASSERT_EQ(hold->shown.size(), 1u);
        EXPECT_EQ(hold->shown[0].uid(), QStringLiteral("rec-oak"));
    }
    // The lookup ran in the scope of the user given by the context.
    EXPECT_EQ(lookups->scopes.back().user, kBatchMe);

    // A failed lookup still stands on the records the run knows.
    known->insert(elsewhere->uid(), elsewhere);
    lookups->contactsFailure = std::make_exception_ptr(std::runtime_error("database is locked"));
    EXPECT_TRUE(await(resolver->_sameContactHold(asked, std::make_shared<DraftBatchResolver::Checked>(), built,
                                                 context())));
}

TEST_F(DraftBatchResolverTest, AForwardedCopyLinksToTheFirstRoomsRecordOrIsSkipped)
{
    // The first hit equals the forwarded text word for word and the second only begins with it.
    // Just the first may count as the original; a longer text is a different message.
    hits = {{QStringLiteral("Two rooms on Elm street, 900 a month"), QStringLiteral("$flat-elm-street-01"),
             QStringLiteral("!a")},
            {QStringLiteral("Two rooms on Elm street, 900 a month, or less"), QStringLiteral("$flat-elm-street-02"),
             QStringLiteral("!a")}};
    const std::string skipped =
        "Skipped: every message it names was forwarded, word for word, from one already on this record:\n"
        "[record rec-elm · Last changed: 2025-12-29]\n"
        "Nothing is saved. If these messages change something on it, send that under `updates` with this "
        "record_uid.";
    struct Case
    {
        const char* name;
        bool reviewed;
        bool holdsForward;
        bool known;
        bool searchFails;
        //! The reason, or empty when the draft becomes an update of rec-elm.
        std::string reason;
    };
    // A draft record takes the forwarded message as a new link, whether the run knows it already
    // or only the lookup finds it. A reviewed record, or one that already holds the message, has
    // nothing to gain, so the request is skipped and the card names the record instead.
    for (const Case& c : std::vector<Case>{
             {"a known draft", false, false, true, false, ""},
             {"a draft found in the database", false, false, false, false, ""},
             {"a reviewed record", true, false, true, false, skipped},
             {"a draft already holding the message", false, true, true, false, skipped},
         }) {
        SCOPED_TRACE(c.name);
        // Each row makes its own rec-elm under the same uid. What the row before left behind would
        // be found in its place, and the row that relies on the database lookup would find it
        // already known.
        known->clear();
        kept->clear();
        found.clear();
        const std::vector<RecordChat> chats =
            c.holdsForward
                ? std::vector<RecordChat>{chatOf("!a", "$flat-elm-street-01"), chatOf("!c", "$forward-elm-st-05")}
                : std::vector<RecordChat>{chatOf("!a", "$flat-elm-street-01")};
        const auto elm = storedFlat("rec-elm", "Elm", chats, c.reviewed);
        lookups->records = {};
        if (c.known)
            known->insert(elm->uid(), elm);
        else
            lookups->records = {*elm};
        const auto outcomes =
            run({request(flats, {"$forward-elm-st-05"}, Json::parse(R"({"title":"Elm again","rooms":2})"))});
        ASSERT_EQ(outcomes.size(), 1u);
        // The phrase is the message text without its forwarded mark, and the room left out is the
        // one the copy is in, so the copy cannot find itself.
        EXPECT_EQ(searches.back(), (std::pair<std::string, std::string>{"Two rooms on Elm street, 900 a month", "!c"}));
        EXPECT_EQ(found, (std::vector<std::string>{"rec-elm"}));
        if (!c.reason.empty()) {
            EXPECT_EQ(outcomes[0].reason.value_or(""), c.reason);
            continue;
        }
        ASSERT_TRUE(outcomes[0].record) << outcomes[0].reason.value_or("");
        EXPECT_EQ(outcomes[0].record->uid(), QStringLiteral("rec-elm"));
        // Sent as a new record but answered as an update: the resolver fills in existing, so the
        // caller sees which record was changed.
        ASSERT_TRUE(outcomes[0].request.existing);
        EXPECT_EQ(outcomes[0].notes,
                  (std::vector<std::string>{"linked to rec-elm: every message it names was forwarded word for word "
                                            "from one already on it, so nothing else was saved"}));
        // The original message and the forwarded one. The title and rooms sent along are dropped,
        // as the note says.
        EXPECT_EQ(outcomes[0].record->chats().size(), 2u);
    }

    // A failed search counts as no copy: the draft is a new record.
    known->clear();
    searchFailure = std::make_exception_ptr(std::runtime_error("database is locked"));
    const auto outcomes = run({request(flats, {"$forward-elm-st-05"}, Json::parse(R"({"title":"Elm again"})"))});
    ASSERT_TRUE(outcomes[0].record);
    EXPECT_FALSE(outcomes[0].request.existing);
}

TEST_F(DraftBatchResolverTest, HintsAboutFilesNoRecordHolds)
{
    // The first member picks the wording: false reads "right after" the message, true reads "right
    // before" it. A run holds one or more parts, each with a time and the ids of its files.
    const FileRun after{false, "Rosa", {{"10:02", {"$p1", "$p2", "$p3"}}}};
    const FileRun inParts{true, "Rosa", {{"09:40", {"$p1", "$p2"}}, {"09:55", {"$p3"}}}};
    const std::string threeAfter = "Rosa sent files right after `$flat-elm-street-01` that no record holds: 3 at "
                                   "10:02: $p1, $p2, $p3. If they are this record's, send `updates` for ";
    struct Case
    {
        const char* name;
        std::vector<std::string> ids;
        std::map<std::string, std::vector<FileRun>> runs;
        std::vector<std::string> placedElsewhere;
        //! Hints up to the record uid, in order.
        std::vector<std::string> starts;
    };
    // Files that some record already holds are taken out before counting: with $p2 placed, three
    // become "2 at 10:02: $p1, $p3", and with all three placed the hint disappears. When two
    // messages of the draft point at the same run it is hinted once, under the first. A run in
    // parts lists each part with its own ids, since the parts may belong to different records.
    for (const Case& c : std::vector<Case>{
             {"three photos after the text", {"$flat-elm-street-01"}, {{"$flat-elm-street-01", {after}}}, {},
              {threeAfter}},
             {"one of them placed", {"$flat-elm-street-01"}, {{"$flat-elm-street-01", {after}}}, {"$p2"},
              {"Rosa sent files right after `$flat-elm-street-01` that no record holds: 2 at 10:02: $p1, $p3. If "
               "they are this record's, send `updates` for "}},
             {"all placed", {"$flat-elm-street-01"}, {{"$flat-elm-street-01", {after}}}, {"$p1", "$p2", "$p3"}, {}},
             {"two chats at one run", {"$flat-elm-street-01", "$flat-elm-street-02"},
              {{"$flat-elm-street-01", {after}}, {"$flat-elm-street-02", {after}}}, {}, {threeAfter}},
             {"a run in parts", {"$flat-elm-street-01"}, {{"$flat-elm-street-01", {inParts}}}, {},
              {"Rosa sent files right before `$flat-elm-street-01` that no record holds: 2 at 09:40 ($p1, $p2); 1 "
               "at 09:55 ($p3). If a part is this record's, send `updates` for "}},
         }) {
        SCOPED_TRACE(c.name);
        runs = c.runs;
        // Every row drafts the title "Elm" into a collection with unique titles. If the record of
        // the row before were still known, this draft would be held.
        known->clear();
        std::vector<RecordChat> chats;
        // A file counts as placed once its message is linked to a known record; it does not have
        // to be in a file field.
        for (const std::string& id : c.placedElsewhere)
            chats.push_back(chatOf("!a", id));
        const auto other = storedFlat("rec-other", "Other", chats);
        known->insert(other->uid(), other);
        const auto outcomes = run({request(flats, c.ids, Json::parse(R"({"title":"Elm"})"))});
        ASSERT_TRUE(outcomes[0].record);
        const std::vector<std::string> hints = fileHints(outcomes[0]);
        ASSERT_EQ(hints.size(), c.starts.size());
        const std::string uid = outcomes[0].record->uid().toStdString();
        for (std::size_t i = 0; i < hints.size(); ++i) {
            const bool parts = c.starts[i].find("a part is") != std::string::npos;
            // The uid is made during the run, so the expected text is put together here. A run in
            // parts asks for "it", one part, where a single run asks for "them".
            EXPECT_EQ(hints[i],
                      c.starts[i] + uid + " with " + (parts ? "it" : "them") + " in `message_ids` and in `photos`.");
        }
    }
    // The room's messages are handed over whole: four in room !a.
    EXPECT_EQ(besideAsked.front(), 4u);

    // Assistant drafts get no hints.
    runs = {{"$flat-elm-street-01", {after}}};
    // Titled "Oak" because the "Elm" of the last row is still known and would clash.
    const auto loose = run({request(flats, {"$flat-elm-street-01"}, Json::parse(R"({"title":"Oak"})"))}, false);
    ASSERT_TRUE(loose[0].record);
    EXPECT_TRUE(fileHints(loose[0]).empty());
}

TEST_F(DraftBatchResolverTest, APhotoLinkedButOnNoFieldIsHintedWhereAFieldTakesIt)
{
    // Two collections that cannot take the photo: one has a file field for documents only, the
    // other no file field at all. A hint there would ask for something the model cannot do.
    const Collection papers = collectionOf(
        "papers", "Papers", {{"text", "Title"}, {"file", "Scans", Json::parse(R"({"fileType":"document"})")}}, 0);
    const Collection plain = collectionOf("plain", "Plain", {{"text", "Title"}}, 0);
    const std::vector<std::string> ids = {"$flat-elm-street-01", "$photo-elm-street-03"};
    for (const Collection& without : {papers, plain}) {
        const auto outcomes = run({request(without, ids, Json::parse(R"({"title":"Elm"})"))});
        ASSERT_TRUE(outcomes[0].record);
        EXPECT_TRUE(fileHints(outcomes[0]).empty());
    }
    // The same messages in a collection with an image field give the hint, because the photo is
    // linked as a source but missing from `photos`.
    const auto outcomes = run({request(flats, ids, Json::parse(R"({"title":"Elm"})"))});
    ASSERT_EQ(fileHints(outcomes[0]).size(), 1u);
    EXPECT_EQ(fileHints(outcomes[0])[0], "1 file linked to this record is on none of its file fields: "
                                         "$photo-elm-street-03. If it is its files, send `updates` for "
                                        + outcomes[0].record->uid().toStdString() + " with it in `photos`.");
}

TEST_F(DraftBatchResolverTest, AUniqueContactChosenByNameAloneIsNoClash)
{
    // The contact itself is the unique field here, so two records with c-rosa clash by rule.
    const Collection owners =
        collectionOf("owners", "Owners", {{"text", "Title"}, {"contact", "Landlord", kUniqueField}}, 0);
    const auto landlord = fieldNamed(owners, "landlord");
    const auto recordWith = [&](const std::string& uid) {
        Record::Make make;
        make.collection = owners.uid();
        make.uid = QString::fromStdString(uid);
        make.organisationId = QStringLiteral("org-1");
        make.values = {contactValue(landlord, uid, "c-rosa")};
        make.chats = {chatOf("!b", "$flat-oak-road-0001")};
        return std::make_shared<const Record>(Record::make(std::move(make)));
    };
    const auto other = recordWith("rec-other");
    known->insert(other->uid(), other);
    const DraftRequest asked = request(owners, {"$flat-elm-street-01"}, Json::object());
    // A contact matched by phone or email is firm enough for a clash. One picked by name alone may
    // be another person with the same name, so the unique hold leaves it out.
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName);
        auto checked = std::make_shared<DraftBatchResolver::Checked>();
        if (byName)
            checked->nameOnly = {{QStringLiteral("c-rosa"), "landlord"}};
        // The temporary record lives until the end of this full expression, which includes the
        // await, so it outlasts the work that reads it.
        const auto hold = await(resolver->_uniqueHold(asked, checked, *recordWith("rec-new"), context()));
        EXPECT_EQ(hold.has_value(), !byName);
    }
}

// Two tool calls of one run send the same clashing draft at the same time. Each waits for the
// photo, so both are under way before either reaches the hold.
TEST_F(DraftBatchResolverTest, ParallelBatchesHoldAKeyOnceAndLoseNoOutcome)
{
    const auto other = storedFlat("rec-sunny", "Sunny flat", {chatOf("!b", "$flat-oak-road-0001")});
    known->insert(other->uid(), other);
    // Must be set before the batches start: the port looks at it when a download begins.
    holdFetches = true;
    const Json fields = Json::parse(R"({"title":"Sunny flat","photos":["$photo-elm-street-03"]})");
    const std::vector<std::string> ids = {"$flat-elm-street-01", "$photo-elm-street-03"};
    auto first = resolver->resolve({request(flats, ids, fields, 1), request(flats, {"$flat-elm-street-02"},
                                                                            Json::parse(R"({"title":"Elm"})"), 2)},
                                   context());
    auto second = resolver->resolve({request(flats, ids, fields, 1)}, context());
    // The download begins in a posted step of its own.
    ::pellum::test::settle();
    // Both batches wait on the one shared download of the photo.
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(second.isReady());
    EXPECT_EQ(fetches, 1);
    // Completing the one download frees both batches, as they share it.
    pending.at("$photo-elm-street-03").complete(FetchedFile(photo("$photo-elm-street-03")));
    const auto one = await(first);
    const auto two = await(second);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 1u);
    // The second draft of the first batch needs no photo and clashes with nothing; it must come
    // through whatever happens to its neighbour.
    EXPECT_TRUE(one[1].record);
    // Of the two same drafts exactly one is held; the other is drafted.
    EXPECT_NE(static_cast<bool>(one[0].record), static_cast<bool>(two[0].record));
    // The batch that came first left the key, and the other found it and was let through as if it
    // were the second send.
    EXPECT_EQ(held->size(), 1u);
}

TEST(DraftBatchResolverPorts, AnUnsetRequiredPortFailsAtConstructionNamingIt)
{
    // All ports are left empty, but only environment is named, so the constructor accepts the
    // others unset.
    const std::vector<pellum::test::RequiredPortCase> cases = {
        {[] { DraftBatchResolver resolver(DraftBatchResolver::Deps{}); },
         "DraftBatchResolver: required ports unset: environment"},
    };
    pellum::test::expectEachFailsNamingItsPorts(cases);
}

} // namespace draft_batch_resolver_test
} // namespace pellum::dorvik::test
