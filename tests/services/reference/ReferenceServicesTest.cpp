// The units and currency services: start-up, lookups, pulls and the workspace callback.
#include "services/reference/service/CatalogueLookups.h"
#include "services/reference/service/UnitsService.h"
#include "tests/services/reference/ReferenceFixture.h"

#include <map>

namespace pellum::test {
namespace {

using reference::CurrencyService;
using reference::UnitsService;

// Each service is built on its first use, so a test can seed the backend or change the flags
// first. The services reach the database, the backend and the workspace state through callbacks
// that capture this fixture, so they must not outlive it.
class ReferenceServicesTest : public ReferenceTest
{
protected:
    UnitsService& units()
    {
        // After m_units.reset() the next call builds a new service over the same database, which
        // is how a test plays a later start of the program.
        if (!m_units)
            m_units = std::make_unique<UnitsService>(UnitsService::Dependencies{stores(), workspaces()});
        return *m_units;
    }
    CurrencyService& currencies()
    {
        // This service gets the stores alone, with no workspace callbacks.
        if (!m_currencies)
            m_currencies = std::make_unique<CurrencyService>(stores());
        return *m_currencies;
    }
    // The lambdas read the fixture when they are called, not when they are made, so changing
    // m_hasWorkspace also affects a service that is already built.
    reference::ReferenceWorkspaces workspaces()
    {
        return {[this] {
                    ++m_workspaceStarts;
                    return Future<void>::ready();
                },
                [this] { return m_hasWorkspace; },
                [this](const std::string& name, std::function<Future<void>()> action) {
                    // The action is kept under its name, replacing an earlier one of that name. It
                    // runs only when a test calls it.
                    m_callbacks[name] = std::move(action);
                },
                [] { return std::optional<QString>(QStringLiteral("org-any")); },
                [] { return std::vector<QString>{QStringLiteral("org-any")}; }};
    }

    bool m_hasWorkspace = true;
    int m_workspaceStarts = 0;
    std::map<std::string, std::function<Future<void>()>> m_callbacks;
    // Members are destroyed in reverse order, so both services go before the callback map and the
    // flags their lambdas use.
    std::unique_ptr<UnitsService> m_units;
    std::unique_ptr<CurrencyService> m_currencies;
};

TEST_F(ReferenceServicesTest, UnitsStartWithoutAWorkspaceFailsAndLoadsNothing)
{
    m_hasWorkspace = false;
    try {
        await(units().initialize());
        // Reaching this line means that no exception came. FAIL() then ends the test at once.
        FAIL() << "initialised without a workspace";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Current Organisation must be selected to initialize UnitsService.");
    }
    EXPECT_TRUE(units().units().empty());
    EXPECT_FALSE(units().isInitialized());
    EXPECT_EQ(m_callbacks.count("units_service"), 1u); // stays registered
    // No request was sent, so the start failed before its pull.
    EXPECT_TRUE(targets("/rest/v1/unit_types").empty());
}

TEST_F(ReferenceServicesTest, UnitsFirstStartWaitsForThePullAndLooksUpSynchronously)
{
    int told = 0;
    // The listener is set before the start; added later, it would miss the reload at start-up.
    units().setListener("test", [&told] { ++told; });
    await(units().initialize());
    EXPECT_EQ(m_workspaceStarts, 1);
    EXPECT_EQ(told, 2); // after the start-up reload and after the first pull
    ASSERT_TRUE(units().getUnit(QStringLiteral("kg")));
    EXPECT_EQ(units().getUnit(QStringLiteral("kg"))->label, QStringLiteral("Kilogram"));
    // Unit ids match by exact case: "kg" is found and "KG" is not. An unknown id gives an empty
    // result, not an exception.
    EXPECT_FALSE(units().getUnit(QStringLiteral("KG")));
    EXPECT_FALSE(units().getUnit(QStringLiteral("parsec")));
    const auto lengths = units().getUnitsByType(QStringLiteral("length"));
    ASSERT_EQ(lengths.size(), 6u);
    EXPECT_EQ(lengths.front().id, QStringLiteral("cm")); // id order
    // An unknown type gives an empty list.
    EXPECT_TRUE(units().getUnitsByType(QStringLiteral("speed")).empty());
    EXPECT_EQ(units().unitTypes().size(), 5u);

    // A catalogue change reaches the lists only through a pull; a workspace switch reloads.
    m_server->seed("UPDATE units SET label = 'Kilo' WHERE id = 'kg'");
    // The label changes on the unit, while the newer time goes on its type row, the mass type. The
    // pull below is expected to bring in both.
    m_server->seed("UPDATE unit_types SET updated_at = '2024-06-01T00:00:00.000000+00:00' WHERE key = 'mass'");
    // Lookups answer from the loaded lists, so the backend edit does not show yet.
    EXPECT_EQ(units().getUnit(QStringLiteral("kg"))->label, QStringLiteral("Kilogram"));
    EXPECT_TRUE(await(units().sync()));
    EXPECT_EQ(units().getUnit(QStringLiteral("kg"))->label, QStringLiteral("Kilo"));
    EXPECT_EQ(told, 3);
    // The test plays the workspace switch by running the registered action itself. The six length
    // units must still be there after the reload.
    await(m_callbacks.at("units_service")());
    EXPECT_EQ(units().getUnitsByType(QStringLiteral("length")).size(), 6u);
}

TEST_F(ReferenceServicesTest, UnitsLaterStartUsesWhatIsHeldAndPullsInTheBackground)
{
    await(units().initialize());
    // The count taken after the first start is the baseline for the check below that the second
    // start sends exactly one more request.
    const std::size_t pulls = targets("/rest/v1/unit_types").size();
    m_units.reset();
    settle();
    m_server->seed("DELETE FROM units WHERE id = 'acre'");
    m_server->seed("UPDATE unit_types SET updated_at = '2024-06-01T00:00:00.000000+00:00' WHERE key = 'area'");
    int told = 0;
    // This call builds the second service. Its listener has to be set anew, as the first one went
    // with the old service.
    units().setListener("test", [&told] { ++told; });
    await(units().initialize());
    // Ready on the local tables at once; the pull's reload tells the listeners again.
    EXPECT_EQ(told, 1);
    // The unit is already deleted on the backend, so finding it here shows that the start did not
    // wait for the pull.
    EXPECT_TRUE(units().getUnit(QStringLiteral("acre")));
    // The second notice marks the end of the background pull. Checking for the deletion before it
    // would race with the pull.
    ASSERT_TRUE(spinUntil([&told] { return told == 2; }));
    EXPECT_EQ(targets("/rest/v1/unit_types").size(), pulls + 1);
    EXPECT_FALSE(units().getUnit(QStringLiteral("acre")));
}

TEST_F(ReferenceServicesTest, UnitsFirstStartFailsWhenItsPullFailsAndRetries)
{
    // The fault answers one request only, so the second start reaches a working backend.
    failNext("/rest/v1/unit_types", 503);
    EXPECT_ANY_THROW(await(units().initialize()));
    EXPECT_FALSE(units().isInitialized());
    // The same service is started again, so a failed start must not be remembered as its final
    // result.
    await(units().initialize());
    EXPECT_TRUE(units().getUnit(QStringLiteral("m")));
}

TEST_F(ReferenceServicesTest, CurrencyLookupsByCountryTrimAndFoldCaseAndByCodeAreExact)
{
    // The ids are set by hand to fix the order: 'Qa' at 501 comes before 'QA' at 502, so a lookup
    // of "qa" gives QAR and not QAX.
    m_server->seed("INSERT INTO currencies (id, code, currency_code, currency_symbol, currency_name, created_at) VALUES "
                   "(500, 'xk', 'EUR', '€', 'Euro', '2024-01-01T00:00:00.000000+00:00'), "
                   "(501, 'Qa', 'QAR', 'QR', 'Qatari Riyal', '2024-01-01T00:00:00.000000+00:00'), "
                   "(502, 'QA', 'QAX', 'Q', 'Second Riyal', '2024-01-01T00:00:00.000000+00:00')");
    await(currencies().initialize());
    const auto de = currencies().getByCountryCode(QStringLiteral(" de "));
    ASSERT_TRUE(de);
    EXPECT_EQ(de->currencyCode, QStringLiteral("EUR"));
    // A code stored in lower case is found; of two differing only in case the lower id wins.
    EXPECT_EQ(currencies().getByCountryCode(QStringLiteral("XK"))->id, 500);
    EXPECT_EQ(currencies().getByCountryCode(QStringLiteral("qa"))->currencyCode, QStringLiteral("QAR"));
    EXPECT_FALSE(currencies().getByCountryCode(QStringLiteral("ZZ")));
    // Several countries share a code: the lowest id answers. Case is not folded.
    const std::int64_t lowestEuro =
        std::stoll(m_server->scalar("SELECT min(id) FROM currencies WHERE currency_code = 'EUR'").value_or("0"));
    ASSERT_TRUE(currencies().getByCode(QStringLiteral("EUR")));
    EXPECT_EQ(currencies().getByCode(QStringLiteral("EUR"))->id, lowestEuro);
    EXPECT_FALSE(currencies().getByCode(QStringLiteral("eur")));
    EXPECT_FALSE(currencies().getByCode(QStringLiteral(" EUR")));
}

TEST_F(ReferenceServicesTest, CurrencyStartNeedsNoWorkspaceAndAPullReloadsAndTells)
{
    // An empty catalogue is a valid state: the start succeeds and leaves an empty list.
    m_server->seed("DELETE FROM currencies");
    await(currencies().initialize());
    EXPECT_TRUE(currencies().currencies().empty());
    int told = 0;
    // Set after the start, this listener counts only what the pulls below cause.
    currencies().setListener("test", [&told] { ++told; });
    m_server->seed("INSERT INTO currencies (code, currency_code, currency_symbol, currency_name, created_at) VALUES "
                   "('KE', 'KES', 'KSh', 'Kenyan Shilling', '2024-01-01T00:00:00.000000+00:00')");
    EXPECT_TRUE(await(currencies().sync()));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(currencies().getByCountryCode(QStringLiteral("ke"))->currencySymbol, QStringLiteral("KSh"));
    // Nothing changed since the last pull, so sync() returns false and the listeners are not told
    // again.
    EXPECT_FALSE(await(currencies().sync()));
    EXPECT_EQ(told, 1);
}

TEST_F(ReferenceServicesTest, TheCollectionModelReadsTheCataloguesThroughItsLookups)
{
    m_server->seed("INSERT INTO currencies (code, currency_code, currency_symbol, currency_name, created_at) VALUES "
                   "('LI', 'LIF', ' ', 'Franc', '2024-01-01T00:00:00.000000+00:00')");
    await(units().initialize());
    await(currencies().initialize());
    // Each lookup is built on a service that the fixture owns and that has already been started.
    reference::UnitsCatalogue unitLookup(units());
    reference::CurrencyCatalogue currencyLookup(currencies());

    const auto tonne = unitLookup.getUnit(QStringLiteral("t"));
    ASSERT_TRUE(tonne);
    // The collection's unit is compared by four values: id, type key, label and symbol.
    EXPECT_EQ(*tonne, (collection::Unit{QStringLiteral("t"), QStringLiteral("mass"), QStringLiteral("Tonne"),
                                        QStringLiteral("t")}));
    EXPECT_FALSE(unitLookup.getUnit(QStringLiteral("parsec")));
    EXPECT_EQ(unitLookup.getUnitsByType(QStringLiteral("count")).size(), 2u);
    EXPECT_FALSE(unitLookup.getUnitsByType(QStringLiteral("count"))[0].symbol.has_value()); // "dozen" has none

    // Country codes are trimmed and case-folded here as in the service, so " ke " finds KE.
    EXPECT_EQ(currencyLookup.currencyCodeForCountry(QStringLiteral(" ke ")), QStringLiteral("KES"));
    EXPECT_FALSE(currencyLookup.currencyCodeForCountry(QStringLiteral("ZZ")));
    // The symbol lookup trims and folds the currency code, whereas hasCurrency() below and
    // getByCode() of the service want it exact.
    EXPECT_EQ(currencyLookup.currencySymbol(QStringLiteral(" eur ")), QStringLiteral("€"));
    EXPECT_FALSE(currencyLookup.currencySymbol(QStringLiteral("LIF"))) << "a blank symbol is none";
    EXPECT_TRUE(currencyLookup.hasCurrency(QStringLiteral("KES")));
    EXPECT_FALSE(currencyLookup.hasCurrency(QStringLiteral("kes")));

    // A pull through the lookup reloads what the service answers.
    m_server->seed("INSERT INTO currencies (code, currency_code, currency_symbol, currency_name, created_at) VALUES "
                   "('XN', 'XNN', 'N', 'New', '2025-01-01T00:00:00.000000+00:00')");
    // The new row is on the backend only, so it stays unknown until the pull.
    EXPECT_FALSE(currencyLookup.hasCurrency(QStringLiteral("XNN")));
    await(currencyLookup.sync());
    EXPECT_TRUE(currencyLookup.hasCurrency(QStringLiteral("XNN")));
    m_server->seed("UPDATE units SET label = 'Metric tonne' WHERE id = 't'");
    m_server->seed("UPDATE unit_types SET updated_at = '2025-01-01T00:00:00.000000+00:00' WHERE key = 'mass'");
    await(unitLookup.sync());
    EXPECT_EQ(unitLookup.getUnit(QStringLiteral("t"))->label, QStringLiteral("Metric tonne"));
}

} // namespace
} // namespace pellum::test
