// A workspace contact's copies: copyWith keeps every field it is not given, always carries
// the row and backend fields over and cannot make a present field absent; isAiAdded is
// exactly source "ai".
#include "services/contact/models/SupabaseContact.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::SupabaseContact;

// Gives the fields distinct values, such as 1000, 2000 and 3000 ms for the three times, so a copy
// that drops or swaps one no longer equals the original.
SupabaseContact fullContact()
{
    SupabaseContact c{QStringLiteral("u-1"), QStringLiteral("Ada"), {{QStringLiteral("tel"), QStringLiteral("+1"), true}},
                      QStringLiteral("org-1"), QStringLiteral("user-1"), QStringLiteral("ai")};
    c.id = 12;
    c.remoteId = QStringLiteral("99");
    c.description = QStringLiteral("engineer");
    c.remoteCreatedAt = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    c.remoteUpdatedAt = QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC);
    c.needsSync = true;
    c.localUpdatedAt = QDateTime::fromMSecsSinceEpoch(3000, Qt::UTC);
    c.originRecord = QStringLiteral("rec-1");
    return c;
}

TEST(SupabaseContactTest, CopyWithNothingIsTheSameContact)
{
    EXPECT_EQ(fullContact().copyWith({}), fullContact());
}

TEST(SupabaseContactTest, CopyWithReplacesOnlyWhatItIsGiven)
{
    // needsSync goes from true to false here, which shows that a given false counts as given and
    // is not mistaken for an absent field.
    const SupabaseContact copy = fullContact().copyWith(
        {.name = QStringLiteral("Ada L."), .needsSync = false, .source = QStringLiteral("user")});
    SupabaseContact expected = fullContact();
    expected.name = QStringLiteral("Ada L.");
    expected.needsSync = false;
    expected.source = QStringLiteral("user");
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(copy.id, 12) << "the row id carries over";
    EXPECT_EQ(copy.remoteId, QStringLiteral("99"));
    EXPECT_EQ(copy.description, QStringLiteral("engineer"));
}

TEST(SupabaseContactTest, CopyWithCannotClearAPresentOriginRecord)
{
    // An explicit nullopt cannot be told from a field that was left out, so the copy keeps
    // "rec-1". To clear the field, assign to it on the copy.
    const SupabaseContact copy = fullContact().copyWith({.originRecord = std::nullopt});
    EXPECT_EQ(copy.originRecord, QStringLiteral("rec-1"));
}

TEST(SupabaseContactTest, OnlyLowerCaseAiCountsAsAddedByAi)
{
    struct Case
    {
        const char* source;
        bool ai;
    };
    // The comparison is exact: no case folding, so "AI" and "Ai" fail, and no trimming, so "ai "
    // with its trailing space fails too. An empty source is not AI either.
    for (const Case c : {Case{"ai", true}, Case{"user", false}, Case{"AI", false}, Case{"Ai", false}, Case{"", false},
                         Case{"ai ", false}}) {
        SupabaseContact contact;
        contact.source = QString::fromLatin1(c.source);
        EXPECT_EQ(contact.isAiAdded(), c.ai) << c.source;
    }
}

} // namespace
} // namespace pellum::test
