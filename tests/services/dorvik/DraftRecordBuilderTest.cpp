// The record builder: values, file fields, identity and chats of drafted records.
#include "DraftingFixtures.h"
#include "ResolverFixtures.h"

#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/dorvik/drafting/DraftRecordBuilder.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace {

using collection::FieldValuePtr;
using collection::FileValue;
using collection::Record;
using collection::RecordChat;
using files::FileType;
using files::RemoteFile;

// Drafts records through one helper, build(), and reads the result back from the returned record,
// its warnings and the map of known records. The helper fixes user, time and organisation, so a
// test supplies just the stored record, JSON values, file makers and chats it cares about. The map
// of known records is shared by the builds of one test and starts empty in the next, since
// GoogleTest makes a new fixture per test. The chat helpers are tested at the end without the
// fixture.
const utils::Instant kNow{std::chrono::milliseconds(1767700000000)};
// Stored records and their chats carry this earlier time while build() passes kNow, so createdAt
// alone shows whether an identity was kept or started anew.
const utils::Instant kBefore{std::chrono::milliseconds(1767600000000)};
const QString kMe = QStringLiteral("user-me");

RemoteFile storedFile(const std::string& name, FileType type)
{
    RemoteFile file;
    file.name = QString::fromStdString(name);
    file.path = QStringLiteral("org-1/flats/") + file.name;
    file.fileType = type;
    return file;
}

// Captures name and type by value because the builder calls the maker later. The path is rewritten
// from the record handed in, for example "org-1/rec-1/g2.jpg", which lets a test see which record
// the builder passed.
DraftRecordBuilder::FileMaker maker(const std::string& name, FileType type)
{
    return [name, type](const Record& record) {
        RemoteFile file = storedFile(name, type);
        file.path = record.organisationId() + QLatin1Char('/') + record.uid() + QLatin1Char('/') + file.name;
        return file;
    };
}

// Keeps the order of the files, so comparing the lists also checks the order in which files were
// appended or set aside.
QStringList namesOf(const std::vector<RemoteFile>& files)
{
    QStringList names;
    for (const RemoteFile& file : files)
        names << file.name;
    return names;
}

class DraftRecordBuilderTest : public ::testing::Test
{
protected:
    // Photo takes one image, Gallery several, and Papers several files of type "other". The same
    // document type is thus refused by Gallery and accepted by Papers.
    collection::Collection flats = collectionOf(
        "flats", "Flats",
        {{"text", "Title"},
         {"number", "Rooms"},
         {"file", "Photo", Json::parse(R"({"fileType":"image","multiple":false})")},
         {"file", "Gallery", Json::parse(R"({"fileType":"image","multiple":true})")},
         {"file", "Papers", Json::parse(R"({"fileType":"other","multiple":true})")}},
        0);

    // Gives null both when the record has no value for the field and when that value is not a file
    // value. The key must name a field of flats, as the field found is dereferenced at once.
    std::shared_ptr<const FileValue> filesOf(const Record& record, const std::string& key)
    {
        const QString uid = fieldNamed(flats, key)->uid();
        for (const FieldValuePtr& value : record.values())
            if (value->fieldUid() == uid)
                return std::dynamic_pointer_cast<const FileValue>(value);
        return nullptr;
    }

    //! A stored record of the user or of someone else, reviewed or a draft.
    Record stored(bool reviewed, const QString& creator, std::vector<FieldValuePtr> values = {})
    {
        // Fills each identity member with a recognisable value, so a test can tell for each one
        // whether the builder carried it over or dropped it.
        Record::Make make;
        make.collection = flats.uid();
        make.uid = QStringLiteral("rec-1");
        make.organisationId = QStringLiteral("org-1");
        make.id = 7;
        make.seqNo = 3;
        make.reference = QStringLiteral("REF-1");
        make.createdAt = kBefore;
        make.createdByUid = creator;
        make.reviewed = reviewed;
        make.run = QStringLiteral("run-1");
        make.conversation = QStringLiteral("conv-1");
        make.values = std::move(values);
        make.chats = {RecordChat{QStringLiteral("!a"), QStringLiteral("$old"), creator, kBefore, std::nullopt}};
        return Record::make(std::move(make));
    }

    // The files map goes from field key to makers. A key with an empty list is a case of its own:
    // the field is named, but no new file comes with it.
    DraftRecordBuilder::Built build(const std::optional<Record>& existing, const Json& values,
                                    const std::map<std::string, std::vector<DraftRecordBuilder::FileMaker>>& files = {},
                                    const std::vector<RecordChat>& chats = {})
    {
        return DraftRecordBuilder::build(files, flats, existing, values, kMe, kNow, QStringLiteral("org-1"), known,
                                         chats, workspace.environment());
    }

    DraftingEnvironment workspace;
    KnownRecords known;
};

TEST_F(DraftRecordBuilderTest, AValueThatDoesNotParseIsAWarningAndTheRestIsKept)
{
    // Of the three entries, "title" parses, "rooms" is a number field given a word, and "nothing"
    // is no field of the collection. The last is dropped without a warning, which is why one
    // warning is expected and not two.
    const auto built = build(std::nullopt, Json::parse(R"({"title":"Sunny flat","rooms":"many","nothing":1})"));
    ASSERT_EQ(built.warnings.size(), 1u);
    // rfind with position 0 is a starts-with check. The reason after the prefix is left open here,
    // and the next check demands only that there is one.
    EXPECT_EQ(built.warnings[0].rfind("Rooms could not be saved: ", 0), 0u) << built.warnings[0];
    EXPECT_GT(built.warnings[0].size(), std::string("Rooms could not be saved: ").size());
    ASSERT_EQ(built.record->values().size(), 1u);
    const auto title = std::dynamic_pointer_cast<const collection::TextFieldValue>(built.record->values()[0]);
    ASSERT_TRUE(title);
    // The value must belong to the new record, so the record's uid has to exist before its values
    // are made.
    EXPECT_EQ(title->entity(), built.record->uid());
}

TEST_F(DraftRecordBuilderTest, IdentityFollowsWhoseDraftTheUpdateChanges)
{
    // Expected results for one kind of stored record. A creator of nullopt means the draft must
    // carry no creator at all.
    struct Case
    {
        const char* what;
        std::optional<Record> existing;
        bool keepsIdentity;
        std::optional<QString> creator;
        bool known;
    };
    // Being the creator is not enough to keep the identity: the reviewed record is the user's own
    // and still loses id, number and creator. Another member's draft loses them too, yet is
    // entered in the known records, which the reviewed one is not.
    const std::vector<Case> cases = {
        {"own draft", stored(false, kMe), true, kMe, true},
        {"reviewed record", stored(true, kMe), false, std::nullopt, false},
        {"another member's draft", stored(false, QStringLiteral("user-other")), false, std::nullopt, true},
        {"new record", std::nullopt, false, kMe, true},
    };
    for (const Case& c : cases) {
        // Three of the rows share the uid "rec-1". Without clearing, the entry made for the own
        // draft could still be there when the reviewed row expects none.
        known.clear();
        const std::vector<RecordChat> chats = {
            RecordChat{QStringLiteral("!a"), QStringLiteral("$new"), kMe, kNow, std::nullopt}};
        const auto built = build(c.existing, Json::object(), {}, chats);
        const Record::Make& made = built.record->data();
        EXPECT_EQ(made.collection, flats.uid()) << c.what;
        EXPECT_FALSE(made.reviewed) << c.what;
        EXPECT_EQ(made.organisationId, QStringLiteral("org-1")) << c.what;
        EXPECT_EQ(made.createdByUid, c.creator) << c.what;
        // Any stored record passes on its uid, reference and chats, even where the id, sequence
        // number and run below are dropped. The old chat stays in front and the new one is
        // appended.
        if (c.existing) {
            EXPECT_EQ(built.record->uid(), QStringLiteral("rec-1")) << c.what;
            EXPECT_EQ(made.reference, QStringLiteral("REF-1")) << c.what;
            ASSERT_EQ(made.chats.size(), 2u) << c.what;
            EXPECT_EQ(made.chats[0].eventId, QStringLiteral("$old")) << c.what;
        } else {
            EXPECT_EQ(built.record->uid().size(), 36) << c.what;
            EXPECT_FALSE(made.reference) << c.what;
            ASSERT_EQ(made.chats.size(), 1u) << c.what;
        }
        EXPECT_EQ(made.chats.back().eventId, QStringLiteral("$new")) << c.what;
        if (c.keepsIdentity) {
            EXPECT_EQ(made.id, 7) << c.what;
            EXPECT_EQ(made.seqNo, 3) << c.what;
            EXPECT_EQ(made.createdAt, kBefore) << c.what;
            EXPECT_EQ(made.run, QStringLiteral("run-1")) << c.what;
            EXPECT_EQ(made.conversation, QStringLiteral("conv-1")) << c.what;
        } else {
            EXPECT_FALSE(made.id) << c.what;
            EXPECT_FALSE(made.seqNo) << c.what;
            EXPECT_EQ(made.createdAt, kNow) << c.what;
            EXPECT_FALSE(made.run) << c.what;
            EXPECT_FALSE(made.conversation) << c.what;
        }
        EXPECT_EQ(known.contains(built.record->uid()), c.known) << c.what;
        if (c.known) {
            // The map holds weak pointers, so the lookup works while `built` still owns the
            // record.
            EXPECT_EQ(known.value(built.record->uid()).lock(), built.record) << c.what;
        }
    }
}

TEST_F(DraftRecordBuilderTest, TheKnownRecordsHoldOnlyWhatOthersOwn)
{
    // Declared outside the block so that the record outlives `built` and has `kept` as its last
    // owner.
    std::shared_ptr<const Record> kept;
    QString uid;
    {
        const auto built = build(std::nullopt, Json::parse(R"({"title":"A"})"));
        uid = built.record->uid();
        kept = built.record;
    }
    EXPECT_EQ(known.value(uid).lock(), kept);
    // Dropping the last owner must end the record. A strong reference held by the map or the
    // builder would keep the entry from expiring.
    kept.reset();
    EXPECT_TRUE(known.value(uid).expired());
    // A rebuilt own draft takes its earlier state's place.
    const auto first = build(stored(false, kMe), Json::parse(R"({"title":"B"})"));
    // `first` is still alive here, so finding `second` under the shared uid shows that the entry
    // was replaced and had not merely expired.
    const auto second = build(stored(false, kMe), Json::parse(R"({"title":"C"})"));
    EXPECT_EQ(known.value(QStringLiteral("rec-1")).lock(), second.record);
}

TEST_F(DraftRecordBuilderTest, FileFieldsReplaceAppendOrRefuseTheNewFiles)
{
    const auto photo = fieldNamed(flats, "photo");
    const auto gallery = fieldNamed(flats, "gallery");
    const auto valueOf = [](const collection::SchemaFieldPtr& field, std::vector<RemoteFile> files,
                            std::vector<RemoteFile> pending = {}) -> FieldValuePtr {
        return std::make_shared<const FileValue>(collection::FieldValue::fresh(field, QStringLiteral("rec-1")),
                                                 std::move(files), std::move(pending));
    };
    // Photo starts with old.jpg stored and older.jpg already waiting for removal, Gallery with
    // g1.jpg alone. The cases below start from this state.
    const Record withFiles = stored(false, kMe,
                                    {valueOf(photo, {storedFile("old.jpg", FileType::image)},
                                             {storedFile("older.jpg", FileType::image)}),
                                     valueOf(gallery, {storedFile("g1.jpg", FileType::image)})});
    // An empty warning marks a row that succeeds. In the refused rows the two name lists are left
    // empty and are not compared.
    struct Case
    {
        const char* what;
        std::string key;
        std::vector<DraftRecordBuilder::FileMaker> makers;
        QStringList files;
        QStringList pending;
        std::string warning;
    };
    // When new.jpg replaces old.jpg, the replaced file joins the end of the removal list:
    // older.jpg, then old.jpg. Where a field refuses for two reasons, both go into one warning,
    // the file type first and the count second, joined by "; ".
    const std::vector<Case> cases = {
        {"one new file replaces the stored one", "photo", {maker("new.jpg", FileType::image)},
         {QStringLiteral("new.jpg")}, {QStringLiteral("older.jpg"), QStringLiteral("old.jpg")}, ""},
        {"several files are appended", "gallery",
         {maker("g2.jpg", FileType::image), maker("g3.jpg", FileType::image)},
         {QStringLiteral("g1.jpg"), QStringLiteral("g2.jpg"), QStringLiteral("g3.jpg")}, {}, ""},
        {"no new files keep the stored ones", "photo", {}, {QStringLiteral("old.jpg")},
         {QStringLiteral("older.jpg")}, ""},
        {"two files on a one-file field", "photo",
         {maker("a.jpg", FileType::image), maker("b.jpg", FileType::image)}, {}, {},
         "Photo could not take those files: it takes one file only, and 2 were sent."},
        {"a PDF on an image field", "gallery", {maker("plan.pdf", FileType::document)}, {}, {},
         "Gallery could not take those files: it takes only images, and \"plan.pdf\" is document."},
        {"both reasons", "photo", {maker("plan.pdf", FileType::document), maker("clip.mp4", FileType::video)}, {}, {},
         "Photo could not take those files: it takes only images, and \"plan.pdf\" is document, \"clip.mp4\" is "
         "video; it takes one file only, and 2 were sent."},
        {"a maker that fails", "gallery",
         {[](const Record&) -> RemoteFile { throw FormatError("the file is gone"); }}, {}, {},
         "Gallery could not take those files: the file is gone"},
    };
    for (const Case& c : cases) {
        const auto built = build(withFiles, Json::object(), {{c.key, c.makers}});
        const auto value = filesOf(*built.record, c.key);
        if (c.warning.empty()) {
            EXPECT_TRUE(built.warnings.empty()) << c.what;
            ASSERT_TRUE(value) << c.what;
            EXPECT_EQ(namesOf(value->files()), c.files) << c.what;
            EXPECT_EQ(namesOf(value->pendingRemoval()), c.pending) << c.what;
            EXPECT_EQ(value->entity(), QStringLiteral("rec-1")) << c.what;
            // The file value is made anew even when no file was sent, so it carries the time of
            // the build.
            EXPECT_EQ(value->createdAt(), kNow) << c.what;
        } else {
            ASSERT_EQ(built.warnings.size(), 1u) << c.what;
            EXPECT_EQ(built.warnings[0], c.warning) << c.what;
            // A refused field gets no value at all. The stored files are not copied into the draft
            // in its place.
            EXPECT_FALSE(value) << c.what;
        }
    }
}

TEST_F(DraftRecordBuilderTest, ANewRecordsFilesAreMadeForItsOwnUidAndAFieldWithoutFilesGetsNothing)
{
    const auto built = build(std::nullopt, Json::parse(R"({"title":"A"})"),
                             {{"papers", {maker("deed.pdf", FileType::document)}}});
    const auto papers = filesOf(*built.record, "papers");
    ASSERT_TRUE(papers);
    ASSERT_EQ(papers->files().size(), 1u);
    // The maker needs the uid for its path, so a new record must have its uid by the time its
    // files are made.
    EXPECT_EQ(papers->files()[0].path, QStringLiteral("org-1/") + built.record->uid() + QStringLiteral("/deed.pdf"));
    // Fields that were not named stay absent; they do not get an empty file value.
    EXPECT_FALSE(filesOf(*built.record, "photo"));
    EXPECT_FALSE(filesOf(*built.record, "gallery"));
    // Values first, then file values.
    ASSERT_EQ(built.record->values().size(), 2u);
    EXPECT_EQ(built.record->values()[1], papers);
}

TEST(DraftRecordChatsTest, SourceChatsFollowTheIdsAndMergeAddsOnlyNewPairs)
{
    const DraftMessages messages =
        draftMessages({EventSpec("$1").inRoom("!a"), EventSpec("$2").inRoom("!b"), EventSpec("$3").inRoom("!a")});
    // "$gone" is not among the messages and is skipped. The result follows the order of the ids,
    // "$3" before "$1", not that of the messages.
    const auto chats = DraftRecordBuilder::sourceChats({"$3", "$gone", "$1"}, messages, kNow, kMe);
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0], (RecordChat{QStringLiteral("!a"), QStringLiteral("$3"), kMe, kNow, std::nullopt}));
    EXPECT_EQ(chats[1].eventId, QStringLiteral("$1"));

    // Same room and message as chats[1] but another person and time, so the merge can only match
    // it by the room and event pair.
    const RecordChat old{QStringLiteral("!a"), QStringLiteral("$1"), QStringLiteral("someone"), kBefore, std::nullopt};
    // Starting from "$1", the merge adds "$3", skips "$1" as present and skips the second "$3" as
    // just added. The entry already there wins, so its person and time survive.
    const auto merged = DraftRecordBuilder::mergeChats({old}, {chats[0], chats[1], chats[0]});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0], old);
    EXPECT_EQ(merged[1].eventId, QStringLiteral("$3"));
}

} // namespace
} // namespace pellum::dorvik::test
