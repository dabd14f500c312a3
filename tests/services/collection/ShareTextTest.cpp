// The plain text of a record by its collection's share format, and the default listing.

#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/extensions/ShareFormatExtension.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/user/models/OrganisationUser.h"
#include "tests/services/collection/CollectionFixtures.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using namespace collection;

//! Contacts of the share tests: N with two phones and an e-mail, a contact named by its
//! e-mail, one without a name.
class ShareContacts final : public ContactsLookup
{
public:
    // Compares the uid exactly, without trimming, and returns nothing for an unknown one. The
    // entry is copied out because the list is rebuilt on each call.
    std::optional<ContactEntry> contactByUid(const QString& uid) const override
    {
        for (const ContactEntry& c : contacts()) {
            if (c.uid == uid)
                return c;
        }
        return std::nullopt;
    }
    std::vector<ContactEntry> contacts() const override
    {
        // The entries carry the awkward input: outer spaces in a name and an address, a phone
        // listed after an e-mail, a blank phone, both "mailto" and "email" as kinds, and a "url"
        // that must not show up in shared text.
        return {{"k1", "Nora", QStringLiteral(" Nora "),
                 {{"tel", "+1 111"}, {"mailto", " nora@example.org "}, {"tel", "+1 222"}, {"url", "https://x"}}},
                {"k2", "same@example.org", QStringLiteral("same@example.org"), {{"email", "same@example.org"}}},
                {"k3", "+3 333", std::nullopt, {{"tel", "+3 333"}, {"tel", "  "}, {"email", "k3@example.org"}}}};
    }
};

// Starts from a default member and sets phone and e-mail, each of which may be missing.
user::OrganisationUser person(const char* uid, std::optional<QString> name, std::optional<QString> phone,
                              std::optional<QString> email)
{
    user::OrganisationUser m = member(uid, std::move(name));
    m.users.phone = std::move(phone);
    m.users.email = std::move(email);
    return m;
}

// Gives each test a collection "c1" with nine fields and fake members and contacts. A test makes
// values with the helpers and passes them with a format to share(), which builds record and
// collection anew and returns the resulting text.
class ShareTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The three members cover a full entry with spaces around the name, one without a name,
        // and one whose name equals the e-mail and whose phone is empty.
        m_environment.useFakes({person("u1", QStringLiteral(" Ben Ito "), QStringLiteral("+1 555"), QStringLiteral("ben@example.org")),
                  person("u2", std::nullopt, QStringLiteral(" +2 000 "), QStringLiteral("c@example.org")),
                  person("u3", QStringLiteral("x@example.org"), QStringLiteral(""), QStringLiteral("x@example.org"))});
        m_environment.change([](CollectionEnvironment& e) { e.contacts = std::make_shared<ShareContacts>(); });
        // The name of the note field is blank on purpose, to see which label the default text uses
        // for it.
        const std::vector<std::tuple<const char*, const char*, const char*>> specs = {
            {kName, "text", "Name"},        {kPhone, "text", "Phone"},   {kOwner, "person", "Owner"},
            {kClient, "contact", "Client"}, {kTeam, "multi_person", "Team"}, {kClients, "multi_contact", "Clients"},
            {kPhoto, "file", "Photo"},      {kNote, "text", "  "},       {kLate, "text", "Late"}};
        // One cache serves all the fields, so their keys are assigned together.
        FieldKeyCache keys;
        // Counts up for all fields but the last: name is 0, phone 1, owner 2 and so on up to 7 for
        // the note, while the late field has -5.
        int index = 0;
        for (const auto& [uid, type, name] : specs) {
            Json json = Json::object();
            json["uid"] = uid;
            json["collection"] = "c1";
            // The last field sorts first: the default text goes by index, not by list order.
            json["index"] = std::string(uid) == kLate ? -5 : index++;
            json["name"] = name;
            json["type"] = type;
            json["created_at"] = "2024-05-01T07:30:00Z";
            m_fields.push_back(SchemaField::fromJson(json, keys));
        }
    }
    SchemaFieldPtr f(const char* uid) const
    {
        for (const auto& field : m_fields) {
            if (field->uid() == QLatin1String(uid))
                return field;
        }
        // Throws so that a mistyped uid stops the test here and no null field reaches a value.
        throw std::runtime_error("no field");
    }
    Collection collection(const QString& format) const
    {
        Collection::Make m;
        m.fields = m_fields;
        m.name = "Orders";
        m.organisation = "org-1";
        m.uid = "c1";
        // The only part that changes between calls; an empty format asks for the default text.
        m.shareFormat = format;
        return Collection::make(std::move(m));
    }
    // The record uid matches the one set in record(), so values and record belong together.
    FieldValue::Common common(const char* uid) const { return FieldValue::fresh(f(uid), "r1"); }
    FieldValuePtr text(const char* uid, const QString& value) const
    {
        return std::make_shared<TextFieldValue>(common(uid), value);
    }
    Record record(std::vector<FieldValuePtr> values) const
    {
        Record::Make m;
        m.collection = "c1";
        m.uid = "r1";
        m.organisationId = "org-1";
        m.values = std::move(values);
        return Record::make(std::move(m));
    }
    QString share(const QString& format, std::vector<FieldValuePtr> values) const
    {
        return shareContent(record(std::move(values)), collection(format), m_environment.environment()).text;
    }

    // The uids use lower-case letters, as a token must. One test spells this first uid out in
    // capitals, so a change here has to be repeated there.
    static constexpr const char* kName = "0a1b2c3d-0000-4000-8000-000000000001";
    static constexpr const char* kPhone = "0a1b2c3d-0000-4000-8000-000000000002";
    static constexpr const char* kOwner = "0a1b2c3d-0000-4000-8000-000000000003";
    static constexpr const char* kClient = "0a1b2c3d-0000-4000-8000-000000000004";
    static constexpr const char* kTeam = "0a1b2c3d-0000-4000-8000-000000000005";
    static constexpr const char* kClients = "0a1b2c3d-0000-4000-8000-000000000006";
    static constexpr const char* kPhoto = "0a1b2c3d-0000-4000-8000-000000000007";
    static constexpr const char* kNote = "0a1b2c3d-0000-4000-8000-000000000008";
    static constexpr const char* kLate = "0a1b2c3d-0000-4000-8000-000000000009";
    std::vector<SchemaFieldPtr> m_fields;
    TestCollectionEnvironment m_environment;
};

// Puts the uid between double braces without spaces, the only form that is replaced.
QString token(const char* uid)
{
    return QStringLiteral("{{") + QString::fromLatin1(uid) + QStringLiteral("}}");
}

TEST_F(ShareTextTest, FormatLinesKeepTheirTextAndDropWhatIsEmptyOrGone)
{
    const QString name = token(kName), phone = token(kPhone), note = token(kNote);
    // Shaped like a token, but no field of the collection has this uid, as after a field was
    // deleted.
    const QString removed = QStringLiteral("{{0a1b2c3d-0000-4000-8000-0000000000ff}}");
    // The uid of the name field in capitals. It is not taken for a token and stays in the text as
    // it is.
    const QString upper = QStringLiteral("{{0A1B2C3D-0000-4000-8000-000000000001}}");
    // The phone is blank, the note has no value at all, and the late field is filled but in none
    // of the formats, so it appears only when the default text is used.
    const std::vector<FieldValuePtr> values = {text(kName, "Lamp"), text(kPhone, "  "), text(kLate, "soon")};
    // A line goes when all its tokens are empty, taking its label along: "Phone: " vanishes. One
    // filled token keeps the line, and a blank value is then inserted as it is, which gives the
    // three spaces in "Lamp /   !". A token without a field removes its line even beside a filled
    // one. Lines without tokens stay, including blank ones, unless the whole format is blank.
    const std::vector<std::tuple<QString, QString>> cases = {
        {"Name: " + name + "\nPhone: " + phone, "Name: Lamp"},
        {name + "\n" + phone + " / " + note, "Lamp"},
        {name + " / " + phone + "!", "Lamp /   !"},
        {"Order\n\n  " + name + " (" + note + ")", "Order\n\n  Lamp ()"},
        {name + " " + removed + "\nStill: " + name, "Still: Lamp"},
        {"Ref " + upper + " " + name, "Ref " + upper + " Lamp"},
        {"{{ " + QString::fromLatin1(kName) + " }}", "{{ " + QString::fromLatin1(kName) + " }}"},
        // Nothing left of the format: the default text.
        {phone + "\n" + note, "Late: soon\nName: Lamp"},
        {name + " " + removed, "Late: soon\nName: Lamp"},
        {"  \n ", "Late: soon\nName: Lamp"},
        {"", "Late: soon\nName: Lamp"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(share(format, values), expected) << format.toStdString();
}

TEST_F(ShareTextTest, MembersShowTheirNameWithPhoneAndEmail)
{
    // Shares a format made of the owner token alone, so the result is just the text for that
    // member.
    const auto owner = [&](const char* uid) {
        return share(token(kOwner), {std::make_shared<TeamMemberValue>(common(kOwner), QString::fromLatin1(uid))});
    };
    // The name is trimmed, and phone and e-mail follow in brackets, phone first.
    EXPECT_EQ(owner("u1"), "Ben Ito (+1 555, ben@example.org)");
    // Without a name there is nothing to put in front, so the brackets go too.
    EXPECT_EQ(owner("u2"), "+2 000, c@example.org");
    // Name and e-mail are the same and must not appear twice; the empty phone leaves no stray
    // comma.
    EXPECT_EQ(owner("u3"), "x@example.org");
    // Spaces around a stored uid do not prevent the match.
    EXPECT_EQ(owner(" u1 "), "Ben Ito (+1 555, ben@example.org)");
    // No such member, or no uid: the line goes and nothing is left but the default.
    EXPECT_EQ(owner("u9"), "");
    EXPECT_EQ(owner("  "), "");
    // Of the four uids, the blank one and the unknown one are skipped without leaving a separator,
    // so two members remain, joined by a comma.
    const auto team = std::make_shared<MultiPersonFieldValue>(common(kTeam), std::vector<QString>{"u1", " ", "u9", "u2"});
    EXPECT_EQ(share(token(kTeam), {team}), "Ben Ito (+1 555, ben@example.org), +2 000, c@example.org");
}

TEST_F(ShareTextTest, ContactsShowTheirNameWithPhonesThenEmails)
{
    const auto client = [&](const char* uid) {
        return share("Client: " + token(kClient),
                     {std::make_shared<ContactValue>(common(kClient), QString::fromLatin1(uid))});
    };
    // Phones come before e-mails whatever their order in the entry: the second phone moves ahead
    // of the address stored before it. The "url" entry is left out.
    EXPECT_EQ(client("k1"), "Client: Nora (+1 111, +1 222, nora@example.org)");
    EXPECT_EQ(client("k2"), "Client: same@example.org");
    // This contact has no name, so phone and e-mail stand without brackets, and its blank second
    // phone is skipped.
    EXPECT_EQ(client("k3"), "Client: +3 333, k3@example.org");
    // The unknown contact takes the label "Client: " with it, and the default text has nothing to
    // show either.
    EXPECT_EQ(client("k9"), "");
    // The empty and the unknown uid drop out, and the other two keep their order in the list.
    const auto clients =
        std::make_shared<MultiContactValue>(common(kClients), std::vector<QString>{"k2", "", "k9", "k3"});
    EXPECT_EQ(share(token(kClients), {clients}), "same@example.org, +3 333, k3@example.org");
}

TEST_F(ShareTextTest, TheDefaultListsFilledFieldsInIndexOrderWithoutFiles)
{
    files::RemoteFile file;
    file.name = "a.png";
    file.path = "org-1/c1/r1/a.png";
    // Given out of index order, with the note before the owner, and with two values for the name
    // field, of which the later one is used. The blank phone and the file must not produce a line.
    const std::vector<FieldValuePtr> values = {
        text(kName, "Lamp"),
        text(kPhone, "   "),
        std::make_shared<FileValue>(common(kPhoto), std::vector<files::RemoteFile>{file}),
        text(kNote, "fragile"),
        std::make_shared<TeamMemberValue>(common(kOwner), QStringLiteral("u3")),
        text(kName, "Lamp, blue"),
    };
    // The field's name is blank, so its key serves as the label. It is read from the field because
    // the key cache chooses it.
    const QString noteKey = f(kNote)->key();
    // With a blank key the expected text below would hold an empty label, so the test stops here.
    ASSERT_FALSE(noteKey.trimmed().isEmpty());
    EXPECT_EQ(share("", values), "Name: Lamp, blue\nOwner: x@example.org\n" + noteKey + ": fragile");
    // A record without values gives empty text, not a list of bare labels.
    EXPECT_EQ(share("", {}), "");
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace share_context_test {

using namespace collection;

// The source is worked out from the record: without a run it is "manual", and with a run that has
// an assistant room it becomes "ask_ai_extraction".
TEST(SendContext, ARecordSentToAChatNamesItsMethodSurfaceSourceAndCollection)
{
    Record::Make manual;
    manual.uid = QStringLiteral("r1");
    manual.collection = QStringLiteral("c7");
    manual.organisationId = QStringLiteral("org-1");
    // Copied before the run is set, so the two records differ in the run alone.
    Record::Make drafted = manual;
    drafted.run = QStringLiteral("run-1");
    // Answers with the same run for any uid, so the test does not show which uid is looked up.
    const AnalyticsRunLookup assistantRuns = [](const QString&) {
        AnalyticsRun run;
        run.assistantRoom = QStringLiteral("!ai:pellum.test");
        return std::optional<AnalyticsRun>(run);
    };
    // The lookup is left empty, which suffices for a record without a run. No session or trace id
    // is passed, and their properties are then absent, not empty.
    EXPECT_EQ(CollectionAnalytics::sendContext(Record::make(manual), "picker", "record_view", {}),
              (CollectionAnalytics::Properties{
                  {"method", "picker"}, {"surface", "record_view"}, {"source", "manual"}, {"collection_id", "c7"}}));
    // The two ids at the end add the session and trace properties to the four that the manual
    // record has as well.
    EXPECT_EQ(CollectionAnalytics::sendContext(Record::make(drafted), "direct", "ask_ai_results", assistantRuns,
                                               std::string("s1"), std::string("t1")),
              (CollectionAnalytics::Properties{{"method", "direct"},
                                               {"surface", "ask_ai_results"},
                                               {"source", "ask_ai_extraction"},
                                               {"collection_id", "c7"},
                                               {"$ai_session_id", "s1"},
                                               {"$ai_trace_id", "t1"}}));
}

} // namespace share_context_test
} // namespace pellum::test
