// The staging area of one piece of AI work: staged contacts with their primary identifier,
// a closed area keeping nothing, identifiers added or queued, commits, search and match,
// the lookup across open areas, and the normaliser.
#include "services/contact/service/RunContactStaging.h"

#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::ContactIdentifier;
using contact::ContactStagingAreas;
using contact::RunContactStaging;

const QString kStagedTel = QStringLiteral("tel");

class RunContactStagingTest : public ::testing::Test
{
protected:
    // Fake lookup that records each phone it is asked about, fails for "boom" and otherwise
    // answers +49 plus the last four characters, so "030 1234" becomes "+491234". The lambda
    // captures this, so an area that uses it must not outlive the fixture.
    RunContactStaging::Normaliser normaliser()
    {
        return [this](QString phone) -> Future<std::optional<QString>> {
            asked.push_back(phone);
            if (phone == QLatin1String("boom"))
                return Future<std::optional<QString>>::failed(std::make_exception_ptr(RecoverableError("core gone")));
            return Future<std::optional<QString>>::ready(QStringLiteral("+49") + phone.right(4));
        };
    }

    // Declared before areas because the callback given to areas increments it; this order has it
    // initialised first and destroyed last.
    int told = 0;
    ContactStagingAreas areas{[this] { ++told; }};
    std::vector<QString> asked;
};

TEST_F(RunContactStagingTest, AStagedContactKeepsItsNonBlankIdentifiersTheFirstPrimary)
{
    RunContactStaging area(areas, QStringLiteral("org-1"), normaliser());
    // The blank entry is dropped before the primary is chosen, so the first survivor, the tel
    // passed with false, becomes primary and the mailto passed with true loses the flag. Position
    // decides, not the flags given. The kept number is trimmed at its ends but keeps its inner
    // spaces.
    const auto made = area.stage({{kStagedTel, QStringLiteral("  "), true}, {kStagedTel, QStringLiteral(" +49 30 1234567 "), false},
                                  {QStringLiteral("mailto"), QStringLiteral("a@b.c"), true}},
                                 QStringLiteral("Ann"));
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(made.uid.size(), 36);
    EXPECT_EQ(made.orgUid, QStringLiteral("org-1"));
    EXPECT_TRUE(made.isAiAdded());
    EXPECT_EQ(made.identifiers, (std::vector<ContactIdentifier>{{kStagedTel, QStringLiteral("+49 30 1234567"), true},
                                                                {QStringLiteral("mailto"), QStringLiteral("a@b.c"), false}}));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(area.stagedByUid(made.uid), made);
    EXPECT_EQ(areas.lookup(made.uid), made);
    // A contact with nothing but blank identifiers and no name is still returned, just with an
    // empty list.
    EXPECT_TRUE(area.stage({{kStagedTel, QStringLiteral(" ")}}, std::nullopt).identifiers.empty());
}

TEST_F(RunContactStagingTest, AClosedAreaReturnsWhatItStagesButKeepsNothing)
{
    RunContactStaging area(areas, QStringLiteral("org-1"), normaliser());
    const auto before = area.stage({{kStagedTel, QStringLiteral("+49 30 1234567")}}, QStringLiteral("Ann"));
    area.close();
    EXPECT_FALSE(areas.lookup(before.uid).has_value());
    // The caller still gets a usable contact with a uid, so code that runs on after the close need
    // not handle a special result, but neither the area nor the shared lookup knows that uid.
    const auto after = area.stage({{kStagedTel, QStringLiteral("+49 30 7654321")}}, QStringLiteral("Ben"));
    EXPECT_FALSE(after.uid.isEmpty());
    EXPECT_FALSE(area.stagedByUid(after.uid).has_value());
    EXPECT_FALSE(areas.lookup(after.uid).has_value());
    // The one call comes from the stage before the close; neither close() nor the later stage()
    // adds another.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(areas.openCount(), 0u);
}

TEST_F(RunContactStagingTest, IdentifiersJoinAStagedContactOrWaitForAnother)
{
    RunContactStaging area(areas, QStringLiteral("org-1"), normaliser());
    const auto made = area.stage({{kStagedTel, QStringLiteral("+49 30 1234567")}}, QStringLiteral("Ann"));
    // 0049 and +49 count as the same prefix, so the tel is a duplicate and is skipped. The email
    // is new: it is trimmed and joins as non-primary despite its true flag, because the contact
    // already has a primary.
    area.addIdentifiers(made.uid, {{kStagedTel, QStringLiteral("0049 30 1234567"), true}, {QStringLiteral("email"), QStringLiteral(" ann@x.org "), true}});
    const auto grown = area.stagedByUid(made.uid);
    ASSERT_TRUE(grown.has_value());
    ASSERT_EQ(grown->identifiers.size(), 2u) << "the same number in another format adds nothing";
    EXPECT_EQ(grown->identifiers[1], (ContactIdentifier{QStringLiteral("email"), QStringLiteral("ann@x.org"), false}));

    // This uid is not staged here, so its identifiers wait in a queue under the uid, and a second
    // call adds to the first instead of replacing it.
    area.addIdentifiers(QStringLiteral("saved-1"), {{kStagedTel, QStringLiteral("1")}});
    area.addIdentifiers(QStringLiteral("saved-1"), {{kStagedTel, QStringLiteral("2")}});
    // A uid asked for twice gives one entry and a uid with nothing queued gives none. Taking also
    // empties the queue, which is why the second take returns nothing.
    const auto taken = area.takeAdditions({QStringLiteral("saved-1"), QStringLiteral("saved-1"), QStringLiteral("none")});
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.at(QStringLiteral("saved-1")).size(), 2u);
    EXPECT_TRUE(area.takeAdditions({QStringLiteral("saved-1")}).empty());
}

TEST_F(RunContactStagingTest, CommittedContactsAreFoundButNoLongerStaged)
{
    RunContactStaging area(areas, QStringLiteral("org-1"), normaliser());
    const auto made = area.stage({{kStagedTel, QStringLiteral("+49 30 1234567")}}, QStringLiteral("Ann Lee"));
    // A uid the area does not know is ignored and leaves the staged contact as it was.
    area.markCommitted({QStringLiteral("unknown")});
    EXPECT_TRUE(area.stagedByUid(made.uid).has_value());
    area.markCommitted({made.uid});
    EXPECT_FALSE(area.stagedByUid(made.uid).has_value());
    // After the commit the contact is gone from stagedByUid but can still be matched, again across
    // the 0049 and +49 forms.
    ASSERT_TRUE(area.match({kStagedTel, QStringLiteral("0049 30 1234567")}).has_value());
    EXPECT_EQ(area.match({kStagedTel, QStringLiteral("0049 30 1234567")})->uid, made.uid);
    EXPECT_EQ(area.search(QStringLiteral("lee")).size(), 1u);
    // The nine digits are found inside 49301234567, the stored number without its plus sign and
    // spaces.
    EXPECT_EQ(area.search(QStringLiteral("301234567")).size(), 1u) << "more than seven digits match the number";
    // Blank text finds nothing rather than listing what the area holds.
    EXPECT_TRUE(area.search(QStringLiteral("  ")).empty());
    EXPECT_EQ(areas.lookup(made.uid)->uid, made.uid);
}

TEST_F(RunContactStagingTest, CloseAllEmptiesEveryOpenArea)
{
    RunContactStaging first(areas, QStringLiteral("org-1"), normaliser());
    RunContactStaging second(areas, QStringLiteral("org-1"), normaliser());
    const auto a = first.stage({}, QStringLiteral("A"));
    const auto b = second.stage({}, QStringLiteral("B"));
    // The lookup goes through the shared areas object, so it finds a contact whichever open area
    // staged it.
    EXPECT_EQ(areas.lookup(b.uid)->name, QStringLiteral("B"));
    areas.closeAll();
    EXPECT_FALSE(areas.lookup(a.uid).has_value());
    EXPECT_FALSE(areas.lookup(b.uid).has_value());
    EXPECT_TRUE(first.isClosed() && second.isClosed());
}

TEST_F(RunContactStagingTest, NormalisingTrimsAndAFailureIsNoNumber)
{
    RunContactStaging area(areas, QStringLiteral("org-1"), normaliser());
    // Outer spaces are cut before the normaliser is asked, while the inner one stays.
    EXPECT_EQ(await(area.normalise(QStringLiteral(" 030 1234 "))), QStringLiteral("+491234"));
    EXPECT_FALSE(await(area.normalise(QStringLiteral("   "))).has_value());
    EXPECT_FALSE(await(area.normalise(QStringLiteral("boom"))).has_value());
    // The blank text never reached the normaliser, so two questions were asked, not three. The
    // failed one came back as an absent value instead of an exception, so callers need no catch
    // for it.
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("030 1234"), QStringLiteral("boom")}));
}

} // namespace
} // namespace pellum::test
