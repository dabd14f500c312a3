/*
 * Checks how phone numbers are recognised in text and how contacts are found by them. PhoneText
 * turns text into E.164 form, reading national numbers in a region that is set for the whole
 * process. ContactService builds on such forms to compare phones, then identifiers within a
 * channel, and finally to search a contact book. The tests follow that order, and the fixture sets
 * and clears the shared region around each of them.
 */
#include "services/contact/service/ContactService.h"
#include "services/contact/utils/PhoneText.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::ContactIdentifier;
using contact::ContactService;
using contact::PhoneText;

//! Numbers are read in Germany unless a case says otherwise.
class ContactMatchingTest : public ::testing::Test
{
protected:
    void SetUp() override { PhoneText::setRegion(QStringLiteral("DE")); }
    // The region is shared static state, so it is cleared here; otherwise tests run later in the
    // process would read numbers as German.
    void TearDown() override { PhoneText::setRegion(std::nullopt); }
};

TEST_F(ContactMatchingTest, E164FormsInTheCurrentRegion)
{
    // A national number takes the region's code in place of its leading zero, so 030 901820
    // becomes +4930901820, while a number with its own country code ignores the region.
    const struct
    {
        const char* text;
        std::optional<QString> expected;
    } cases[] = {
        {"030 901820", QStringLiteral("+4930901820")},
        {"+49 151 23456789", QStringLiteral("+4915123456789")},
        {"0151-2345 6789", QStringLiteral("+4915123456789")},
        {"+44 20 7946 0958", QStringLiteral("+442079460958")},
        {"12", std::nullopt},
        {"call me", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneText::e164(QString::fromUtf8(c.text)), c.expected) << c.text;
    // The same text in another region is another number; the cache is per region.
    PhoneText::setRegion(QStringLiteral("us"));
    EXPECT_EQ(PhoneText::e164(QStringLiteral("(202) 555-0143")), std::optional<QString>(QStringLiteral("+12025550143")));
    // This text was already read as German above. It must not give that answer again now that the
    // region is another one.
    EXPECT_EQ(PhoneText::e164(QStringLiteral("030 901820")), std::nullopt);
}

TEST_F(ContactMatchingTest, ANumberWrittenAloneIsANumber)
{
    // Unlike a search inside a sentence, the whole text has to be the number: outer spaces and the
    // usual separators are accepted, but a word or a trailing "#2" rules it out.
    const struct
    {
        const char* text;
        std::optional<QString> expected;
    } cases[] = {
        {"  +49 (151) 234-56789 ", QStringLiteral("+4915123456789")},
        {"0151.2345.6789", QStringLiteral("+4915123456789")},
        {"Anna +49 151 23456789", std::nullopt}, // a name beside it
        {"my number is 0151 23456789", std::nullopt},
        {"0151 23456789 #2", std::nullopt},
        {"(0151) 234-56789", QStringLiteral("+4915123456789")},
        {"12345", std::nullopt},                 // too short for the shape
        {"123456", std::nullopt},                // the shape, but no valid number
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneText::asNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(ContactMatchingTest, TheNumberInsideABridgedWhatsAppId)
{
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("@whatsapp_4915123456789:pellum.test")),
              std::optional<QString>(QStringLiteral("+4915123456789")));
    // Digits that are no valid number are no number.
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("@whatsapp_999000111:pellum.test")), std::nullopt);
    // Five digits are too few and the sixteen in the next case too many, as E.164 allows at most
    // 15.
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("@whatsapp_12345:pellum.test")), std::nullopt);
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("@whatsapp_4915123456789012:pellum.test")), std::nullopt);
    // The rest fail on the form of the id: another bridge's prefix, no server part, no prefix at
    // all, or text before the @.
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("@telegram_4915123456789:pellum.test")), std::nullopt);
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("@whatsapp_4915123456789")), std::nullopt);
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("@anna:pellum.test")), std::nullopt);
    EXPECT_EQ(PhoneText::inMatrixId(QStringLiteral("x@whatsapp_4915123456789:pellum.test")), std::nullopt);
}

TEST_F(ContactMatchingTest, FindsEveryValidNumberOnceInTextOrder)
{
    const QString text = QStringLiteral("Call 030 901820 or +44 20 7946 0958; again 030-901820. Order 2025, ref 12345.");
    // 030 901820 and 030-901820 have one E.164 form, so the second is dropped. 2025 and 12345 are
    // digits but no valid numbers.
    EXPECT_EQ(PhoneText::findAll(text), (QStringList{QStringLiteral("+4930901820"), QStringLiteral("+442079460958")}));
    EXPECT_TRUE(PhoneText::findAll(QStringLiteral("nothing here")).isEmpty());
}

TEST_F(ContactMatchingTest, PhonesMatchByE164OrByTheirLastDigits)
{
    // E.164 forms decide when both texts have one; otherwise the digits are compared from the end,
    // with at least eight needed. The Afghan and Belgian numbers show why the order matters:
    // 93234567890 ends with 3234567890, so a comparison of tails would wrongly join them.
    const struct
    {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        {"0151 23456789", "+49 151 23456789", true},  // one number, two forms
        {"+4915123456789", "15123456789", true},       // digits: one ends with the other
        {"+4915123456789", "+4915123456780", false},
        {"1234567", "91234567", false},                // seven digits are too few to compare on digits
        {"12345678", "912345678", true},
        // Two numbers that both read as numbers are compared as such, not by their tails.
        {"+93 23 456 7890", "+32 3 456 78 90", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContactService::phonesMatch(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.match) << c.a << " / " << c.b;
        // Run both ways round, because either side may be the shorter one.
        EXPECT_EQ(ContactService::phonesMatch(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.match) << c.b << " / " << c.a;
    }
}

TEST_F(ContactMatchingTest, IdentifiersMatchWithinTheirChannel)
{
    EXPECT_EQ(ContactService::channelOf(QStringLiteral("phone")), std::optional<QString>(QStringLiteral("tel")));
    EXPECT_EQ(ContactService::channelOf(QStringLiteral("mailto")), std::optional<QString>(QStringLiteral("email")));
    EXPECT_EQ(ContactService::channelOf(QStringLiteral("whatsapp")), std::optional<QString>(QStringLiteral("whatsapp")));
    EXPECT_EQ(ContactService::channelOf(QStringLiteral("fax")), std::nullopt);

    const auto id = [](const char* scheme, const char* value) {
        return ContactIdentifier{QString::fromUtf8(scheme), QString::fromUtf8(value), false};
    };
    // Schemes are first mapped to a channel, so tel and phone meet, and the values are then
    // compared by that channel's rule: phones as numbers, mail addresses without regard to case or
    // outer spaces.
    EXPECT_TRUE(ContactService::sameIdentifier(id("tel", "0151 23456789"), id("phone", "+4915123456789")));
    EXPECT_TRUE(ContactService::sameIdentifier(id("mailto", " Anna@Example.org"), id("email", "anna@example.org ")));
    EXPECT_FALSE(ContactService::sameIdentifier(id("email", "anna@example.org"), id("tel", "anna@example.org")));
    // An unknown scheme has no channel, so even two equal identifiers do not match.
    EXPECT_FALSE(ContactService::sameIdentifier(id("fax", "1"), id("fax", "1")));
}

TEST_F(ContactMatchingTest, ContactsAreFoundByPhoneAndByIdentifier)
{
    FakeContactService book;
    // The mail contact comes first, so a phone search has to pass over a contact that has no
    // number.
    book.workspace.push_back({QStringLiteral("c-mail"), QStringLiteral("Mail only"),
                              {{QStringLiteral("email"), QStringLiteral("x@example.org"), true}}});
    book.addPhone(QStringLiteral("c-anna"), QStringLiteral("Anna"), QStringLiteral("0151 23456789"));
    book.addPhone(QStringLiteral("c-anna-2"), QStringLiteral("Anna again"), QStringLiteral("+4915123456789"));

    const auto byPhone = book.contactByPhone(QStringLiteral("+49 151 23456789"));
    ASSERT_TRUE(byPhone);
    EXPECT_EQ(byPhone->uid, QStringLiteral("c-anna")); // the first that matches
    // Both phone contacts end with these digits, yet so short a text must find neither.
    EXPECT_FALSE(book.contactByPhone(QStringLiteral("6789")));     // fewer than 8 digits
    EXPECT_FALSE(book.contactByPhone(QStringLiteral("+44 20 7946 0958")));

    const auto byMail = book.contactByIdentifier({QStringLiteral("mailto"), QStringLiteral("X@example.org"), false});
    ASSERT_TRUE(byMail);
    EXPECT_EQ(byMail->uid, QStringLiteral("c-mail"));
    EXPECT_FALSE(book.contactByIdentifier({QStringLiteral("sip"), QStringLiteral("x@example.org"), false}));
}

TEST_F(ContactMatchingTest, TheEmptyContactBookHasNothing)
{
    contact::EmptyContactService none;
    EXPECT_TRUE(none.contacts().empty());
    EXPECT_FALSE(none.contactByPhone(QStringLiteral("+4915123456789")));
    // The phonebook lookup is asynchronous even when there is nothing to look up, so its result is
    // awaited.
    EXPECT_TRUE(await(none.phonebookEntriesFor(QStringLiteral("tel"), QStringLiteral("+4915123456789"))).empty());
}

} // namespace
} // namespace pellum::test
