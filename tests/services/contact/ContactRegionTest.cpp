// The region phone numbers are read in: the preferred country, the workspace's, the first
// connected bridge account's phone, the user's phone and the device, in that order, each
// source read under its own guard, codes checked against the country list.
#include "services/contact/service/ContactRegion.h"

#include "core/errors/Errors.h"
#include "core/utils/CountriesUtil.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::BridgePhone;
using contact::ContactRegionSources;
using contact::ResolvedRegion;

class ContactRegionTest : public ::testing::Test
{
protected:
    // Codes are checked against the country list, so it has to be loaded before any region is
    // resolved.
    void SetUp() override { await(utils::CountriesUtil::load()); }
};

//! Which source throws in a case.
enum class Failing { none, preferred, workspace, bridges, userPhone };

std::optional<QString> text(const char* value)
{
    // Null stands for a source with no value; an empty string stays a present but empty text,
    // which is a case of its own.
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// Builds the five sources from plain values, with at most one of them throwing. Each function
// holds its own copies, so the result can be kept in a table and called later.
ContactRegionSources sourcesOf(const char* preferred, const char* workspace, std::vector<BridgePhone> bridges,
                               const char* userPhone, const char* device, Failing failing)
{
    const auto fails = [failing](Failing which) {
        if (failing == which)
            throw StateError("the source cannot be read");
    };
    ContactRegionSources s;
    s.preferredCountry = [=] {
        fails(Failing::preferred);
        return text(preferred);
    };
    s.workspaceCountry = [=] {
        fails(Failing::workspace);
        return text(workspace);
    };
    s.bridges = [=] {
        fails(Failing::bridges);
        return bridges;
    };
    s.userPhone = [=] {
        fails(Failing::userPhone);
        return text(userPhone);
    };
    // The device has no failing variant and always returns a text, which makes it the last resort.
    s.deviceCountry = [=] { return QString::fromUtf8(device); };
    return s;
}

TEST_F(ContactRegionTest, EachSourceDecidesWhenThoseBeforeItGiveNothingOrFail)
{
    // The first two entries must be passed over, so a result from the bridges is DE, from the
    // third phone, and never ES from the first.
    const std::vector<BridgePhone> bridges{
        {false, QStringLiteral("+34 912 345 678")}, // not connected: never a source
        {true, QStringLiteral("  ")},                // connected without a phone: skipped
        {true, QStringLiteral("+49 30 901820")},
    };
    // Written without a plus sign, and still read as a French number.
    const char* user = "33 1 42 68 53 00";
    // Each source has its own country, so the code alone tells which one decided, and the label
    // confirms it. In the last case no code is known: the device's " zz " is then trimmed, put in
    // upper case and returned as the fallback, without being in the list.
    const struct
    {
        const char* name;
        ContactRegionSources sources;
        ResolvedRegion expected;
    } cases[] = {
        {"a lower-case preferred country wins", sourcesOf(" gb ", "IT", bridges, user, "ES", Failing::none),
         {QStringLiteral("GB"), QStringLiteral("preferred")}},
        {"an unknown preferred code is skipped", sourcesOf("XX", "IT", bridges, user, "ES", Failing::none),
         {QStringLiteral("IT"), QStringLiteral("organisation")}},
        {"a failing preferred country", sourcesOf("GB", "IT", bridges, user, "ES", Failing::preferred),
         {QStringLiteral("IT"), QStringLiteral("organisation")}},
        {"a failing workspace", sourcesOf(nullptr, "IT", bridges, user, "ES", Failing::workspace),
         {QStringLiteral("DE"), QStringLiteral("bridge_phone")}},
        {"failing bridges", sourcesOf(nullptr, nullptr, bridges, user, "ES", Failing::bridges),
         {QStringLiteral("FR"), QStringLiteral("user_phone")}},
        {"only a disconnected bridge", sourcesOf(nullptr, nullptr, {bridges[0]}, user, "ES", Failing::none),
         {QStringLiteral("FR"), QStringLiteral("user_phone")}},
        {"a failing user phone", sourcesOf(nullptr, nullptr, {}, user, "es", Failing::userPhone),
         {QStringLiteral("ES"), QStringLiteral("device")}},
        {"no source knows its code", sourcesOf("XX", "", {}, "", " zz ", Failing::none),
         {QStringLiteral("ZZ"), QStringLiteral("fallback")}},
    };
    for (const auto& c : cases) {
        const ResolvedRegion got = contact::resolveRegion(c.sources);
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.code.toStdString() << "/" << got.label.toStdString();
    }
}

TEST_F(ContactRegionTest, BeforeTheCountryListHasLoadedEverySourceFails)
{
    // Pointing at a file that does not exist leaves the check without a list, so even DE is
    // refused. The device's code is still returned, but labelled as fallback and not as device.
    utils::CountriesUtil::setAssetPathForTesting(QStringLiteral(":/no/such/countries.json"));
    EXPECT_EQ(contact::resolveRegion(sourcesOf("DE", "FR", {}, "+49 30 901820", "us", Failing::none)),
              (ResolvedRegion{QStringLiteral("US"), QStringLiteral("fallback")}));
    // The path is static state, so the real one is put back and loaded again. The same sources now
    // give the preferred country, which shows that only the list was missing.
    utils::CountriesUtil::setAssetPathForTesting(QString::fromLatin1(utils::CountriesUtil::kAssetPath));
    await(utils::CountriesUtil::load());
    EXPECT_EQ(contact::resolveRegion(sourcesOf("DE", "FR", {}, "+49 30 901820", "us", Failing::none)),
              (ResolvedRegion{QStringLiteral("DE"), QStringLiteral("preferred")}));
}

TEST_F(ContactRegionTest, APhonesCountryIsTheLongestDialCodeItStartsWith)
{
    // Outer spaces and a missing plus sign do not matter: the digits 4930901820 start with 49,
    // Germany's code.
    EXPECT_EQ(contact::countryOfPhone(QStringLiteral(" 49 30 901820")), std::optional<QString>(QStringLiteral("DE")));
    EXPECT_EQ(contact::countryOfPhone(QStringLiteral("+353 1 234 5678")), std::optional<QString>(QStringLiteral("IE")));
    // A blank phone gives no country, so a resolver can move on to its next source.
    EXPECT_EQ(contact::countryOfPhone(QStringLiteral("  ")), std::nullopt);
}

} // namespace
} // namespace pellum::test
