// A commit's contact elements read as workspace contacts: required uid and workspace, the
// backend's id as text, the reverse channel map with unreadable channels skipped, the
// defaults of a mirrored row.
#include "services/contact/data/CommittedContact.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::committedContactFrom;
using contact::ContactIdentifier;
using nlohmann::ordered_json;

// The time is handed in, not read from a clock, so the local update time can be compared exactly.
const QDateTime kCommitNow = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);

TEST(CommittedContactTest, AnElementBecomesAMirroredWorkspaceContact)
{
    // Six channel entries cover the ways one can be read or skipped: two aliases, a flag that is
    // no boolean, an unknown type, a value that is a number, and an entry that is no object.
    const auto contact = committedContactFrom(ordered_json::parse(R"({
        "uid": "k-1", "org_uid": "org-1", "id": 42, "name": "Ada", "description": null, "created_by": "u-1",
        "origin_record": "rec-1", "contact_channels": [
            {"channel_type": "phone", "value": "+447700900123", "is_primary": true},
            {"channel_type": "mailto", "value": "ada@example.org"},
            {"channel_type": "whatsapp", "value": "447700900123", "is_primary": "yes"},
            {"channel_type": "fax", "value": "1"}, {"channel_type": "tel", "value": 5}, "tel:+1"]})"),
                                              kCommitNow);
    ASSERT_TRUE(contact.has_value());
    EXPECT_EQ(contact->uid, QStringLiteral("k-1"));
    EXPECT_EQ(contact->orgUid, QStringLiteral("org-1"));
    // The numeric id 42 is kept as text.
    EXPECT_EQ(contact->remoteId, QStringLiteral("42"));
    EXPECT_EQ(contact->name, QStringLiteral("Ada"));
    EXPECT_FALSE(contact->description.has_value());
    EXPECT_EQ(contact->createdBy, QStringLiteral("u-1"));
    EXPECT_EQ(contact->source, QStringLiteral("user")) << "the default source";
    EXPECT_EQ(contact->originRecord, QStringLiteral("rec-1"));
    EXPECT_FALSE(contact->needsSync);
    // The element carries no backend times, so both remote times stay at the epoch, while the
    // local one takes the time passed in.
    EXPECT_EQ(contact->remoteCreatedAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(contact->remoteUpdatedAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(contact->localUpdatedAt, kCommitNow);
    // phone is stored as tel and mailto as email, in the order of the input. A missing flag and
    // the text "yes" both read as not primary. One bad entry drops only itself, not the contact.
    EXPECT_EQ(contact->identifiers,
              (std::vector<ContactIdentifier>{{QStringLiteral("tel"), QStringLiteral("+447700900123"), true},
                                              {QStringLiteral("email"), QStringLiteral("ada@example.org"), false},
                                              {QStringLiteral("whatsapp"), QStringLiteral("447700900123"), false}}));
}

TEST(CommittedContactTest, ElementsWithoutAUidOrWorkspaceAreSkipped)
{
    // A uid that is absent, empty or a number is refused, and so is a value that is no object at
    // all. The result is empty in each case and nothing is thrown.
    for (const char* text : {R"({"org_uid": "org-1"})", R"({"uid": "", "org_uid": "org-1"})", R"({"uid": "k-1"})",
                             R"({"uid": 7, "org_uid": "org-1"})", R"("k-1")", "4"})
        EXPECT_FALSE(committedContactFrom(ordered_json::parse(text), kCommitNow).has_value()) << text;
    // Only uid and workspace are required: a name, an id and channels may all be missing.
    const auto bare = committedContactFrom(ordered_json::parse(R"({"uid": "k-2", "org_uid": "org-1", "source": "ai"})"),
                                           kCommitNow);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->remoteId, QString()) << "no id: the empty text";
    EXPECT_TRUE(bare->isAiAdded());
    EXPECT_TRUE(bare->identifiers.empty());
}

TEST(CommittedContactTest, ACommitSendsAContactWithItsMembersInOrder)
{
    // Two of the four identifiers survive: fax is no known channel and the blank address has no
    // value. The phone number loses its outer spaces but keeps the inner ones.
    contact::SupabaseContact full{QStringLiteral("c-1"), QStringLiteral("Nia"),
                                  {{QStringLiteral("tel"), QStringLiteral(" +44 20 7946 0958 "), true},
                                   {QStringLiteral("fax"), QStringLiteral("123"), false},
                                   {QStringLiteral("mailto"), QStringLiteral("  "), false},
                                   {QStringLiteral("mailto"), QStringLiteral("nia@example.org"), false}}};
    full.description = QStringLiteral("Met at the fair");
    // Neither identifier is usable, one being blank and the other of an unknown scheme, so the
    // channel list is written as an empty array.
    contact::SupabaseContact bare{QStringLiteral("c-2"), std::nullopt,
                                  {{QStringLiteral("tel"), QStringLiteral(" "), true}, {QStringLiteral("sip"), QStringLiteral("x"), false}}};
    const struct
    {
        const char* name;
        contact::SupabaseContact contact;
        std::optional<QString> origin;
        // Compared as dumped text, so the order of the members counts too. A missing name or
        // origin is written as null, whereas a missing description is left out altogether.
        const char* expected;
    } cases[] = {
        {"every member", full, QStringLiteral("rec-1"),
         R"({"uid":"c-1","name":"Nia","description":"Met at the fair","origin_record":"rec-1","channels":[)"
         R"({"channel_type":"tel","value":"+44 20 7946 0958","is_primary":true},)"
         R"({"channel_type":"email","value":"nia@example.org","is_primary":false}]})"},
        {"no name, description, origin or usable identifier", bare, std::nullopt,
         R"({"uid":"c-2","name":null,"origin_record":null,"channels":[]})"},
        {"an empty origin is none", bare, QString(), R"({"uid":"c-2","name":null,"origin_record":null,"channels":[]})"},
    };
    // An empty origin text has to give the same output as no origin, which the last two cases show
    // with the same contact.
    for (const auto& c : cases)
        EXPECT_EQ(contact::commitJson(c.contact, c.origin).dump(), c.expected) << c.name;
}

} // namespace
} // namespace pellum::test
