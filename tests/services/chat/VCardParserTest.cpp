/*
 * Feeds vCard texts to ContactCardReader::parse and compares the names, phone numbers and e-mail
 * addresses it extracts. Most inputs sit in one table that drives a parameterized test; a separate
 * test covers very long continued values. The table mixes versions 2.1, 3.0 and 4.0 with damaged
 * input, for which the reader returns no value instead of an empty list.
 */
#include "services/chat/contact_cards/ContactCardReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellum::test {
namespace {

using chat::ContactCard;
using chat::ContactCardReader;

struct ParseCase
{
    const char* what;
    std::string text; // UTF-8
    std::vector<ContactCard> expected; // empty: no cards at all
};

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A null name leaves the card's name unset, which differs from an empty one.
ContactCard card(const char* name, QStringList phones = {}, QStringList emails = {})
{
    ContactCard c;
    if (name)
        c.name = q(name);
    c.phones = std::move(phones);
    c.emails = std::move(emails);
    return c;
}

class VCardParserTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(VCardParserTest, ReadsTheContactsOfTheText)
{
    const auto& c = GetParam();
    const auto cards = ContactCardReader::parse(QString::fromUtf8(c.text.data(), qsizetype(c.text.size())));
    // An empty expectation means that parse gives nullopt, so there is no list to compare.
    if (c.expected.empty()) {
        EXPECT_FALSE(cards.has_value());
        return;
    }
    ASSERT_TRUE(cards.has_value());
    // The sizes must agree before the loop, which indexes both lists alike.
    ASSERT_EQ(cards->size(), c.expected.size());
    for (std::size_t i = 0; i < cards->size(); ++i) {
        EXPECT_EQ((*cards)[i].name, c.expected[i].name) << i;
        EXPECT_EQ((*cards)[i].phones, c.expected[i].phones) << i;
        EXPECT_EQ((*cards)[i].emails, c.expected[i].emails) << i;
    }
}

// Unfolding removes one blank only, so "Ann" and "  Lee" give "Ann Lee". N lists family name,
// given name, middle names and prefix, so "Doe;John;;Dr.;" becomes "Dr. John Doe". A tel: prefix
// is cut from a phone URI, and blank values are dropped. After the embedded card ends, reading
// goes on in the outer one, so TEL:1 belongs to Boss. In "A=ZZB=4" neither escape has two hex
// digits, so both stay.
const ParseCase kCases[] = {
    {"folded lines join without their first blank",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n  Lee\r\nEMAIL;TYPE=work:ann@\r\n\texample.org\r\nEND:VCARD\r\n",
     {card("Ann Lee", {}, {"ann@example.org"})}},
    {"2.1 quoted-printable with soft breaks, in UTF-8",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=BCr=\r\ngen M=C3=BC=\r\nller\r\n"
     "TEL;WORK;VOICE:+49 30 1234\r\nEND:VCARD\r\n",
     {card("Jürgen Müller", {"+49 30 1234"})}},
    {"2.1 bare QUOTED-PRINTABLE parameter in Latin-1, the name from N",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:M=FCller;J=FCrgen;;;\nTEL;CELL:0170 1234567\nEND:VCARD\n",
     {card("Jürgen Müller", {"0170 1234567"})}},
    {"two contacts in order, 3.0 and 4.0",
     "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL;TYPE=cell:+1 555 0100\nTEL:  \nitem1.EMAIL;TYPE=\"work,pref\":ann@example.org\n"
     "END:VCARD\nBEGIN:VCARD\nVERSION:4.0\nN:Doe;John;;Dr.;\nTEL;VALUE=uri:tel:+44-20-7946-0000\nEND:VCARD\n",
     {card("Ann", {"+1 555 0100"}, {"ann@example.org"}), card("Dr. John Doe", {"+44-20-7946-0000"})}},
    {"a contact of blank fields is dropped",
     "BEGIN:VCARD\nFN:   \nTEL: \nEMAIL:\nEND:VCARD\nBEGIN:VCARD\nEMAIL: bo@example.org \nEND:VCARD\n",
     {card(nullptr, {}, {"bo@example.org"})}},
    {"text escapes are undone; FN wins over N",
     "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane\nFN:Doe\\, Jane\\nSr.\nEND:VCARD\n", {card("Doe, Jane\nSr.")}},
    {"a blank FN gives way to N", "BEGIN:VCARD\nFN: \nN:Roe;Rita\nEND:VCARD\n", {card("Rita Roe")}},
    {"an embedded card is no contact of its own",
     "BEGIN:VCARD\nFN:Boss\nAGENT:\nBEGIN:VCARD\nFN:Secretary\nEND:VCARD\nTEL:1\nEND:VCARD\n", {card("Boss", {"1"})}},
    {"broken quoted-printable escapes stay as they are",
     "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:A=ZZB=4\nEND:VCARD\n", {card("A=ZZB=4")}},
    {"a card without its end is skipped", "BEGIN:VCARD\nFN:Ann\nBEGIN:VCARD\nFN:Bo\n", {}},
    {"garbage", "\x01\x02 not a card at all ::: ;;; =\n=\n=", {}},
    {"only the frame", "BEGIN:VCARD\nEND:VCARD\n", {}},
    {"empty", "", {}},
};

// Cases are named by index, since test names may hold only letters, digits and underscores and the
// descriptions contain blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Fixtures, VCardParserTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return "case" + std::to_string(info.index); });

TEST(VCardParserLimits, LongChainsOfContinuationsJoinIntoOneValue)
{
    // Thousands of soft breaks and folds in one property: read once, not line by line again.
    QString text = QStringLiteral("BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:");
    // Each round adds one "a" and a soft break that joins the next line.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("a=\n");
    text += QStringLiteral("b\nNOTE:");
    // Each of these lines begins with a blank and so continues NOTE; the colon must not be taken
    // for the start of a new property.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("\n :");
    text += QStringLiteral("\nEND:VCARD\n");
    const auto cards = ContactCardReader::parse(text);
    ASSERT_TRUE(cards.has_value());
    // The whole chain ends up in the name: 20000 times "a" and the closing "b", with no "=" or
    // line break left.
    EXPECT_EQ((*cards)[0].name, QString(20000, QLatin1Char('a')) + QLatin1Char('b'));
}

} // namespace
} // namespace pellum::test
