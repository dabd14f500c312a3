// The currency catalogue pulled from the stand-in backend into app.sqlite.
#include "services/reference/data/repository/UnitsRepository.h"
#include "tests/services/reference/ReferenceFixture.h"

namespace pellum::test {
namespace {

using reference::CurrencyInfo;
using reference::CurrencyRepository;

// Each test reads the catalogue through one CurrencyRepository over the fixture's stores and
// compares it with what the backend holds.
class CurrencyPullTest : public ReferenceTest
{
protected:
    CurrencyRepository& repository()
    {
        // Created on first use and kept, so the pulls of a test go through the same initialised
        // repository.
        if (!m_repository) {
            m_repository = std::make_unique<CurrencyRepository>(stores());
            await(m_repository->initialize());
        }
        return *m_repository;
    }
    // Looks in the local store by country code, not in the backend; empty when the entry is not
    // held.
    std::optional<CurrencyInfo> local(const char* code)
    {
        return await(repository().local().currencies().getByCountryCode(QString::fromLatin1(code)));
    }
    std::size_t localCount() { return await(repository().local().getCurrencies()).size(); }

    std::unique_ptr<CurrencyRepository> m_repository;
};

TEST_F(CurrencyPullTest, FirstPullTakesEveryEntryByNameAndTheStrictMarkerSkipsItsOwnSecond)
{
    ASSERT_TRUE(await(repository().sync()));
    // Counted in the backend, so the test does not depend on the exact size of the seeded
    // catalogue.
    const std::size_t seeded = std::stoull(m_server->scalar("SELECT count(*) FROM currencies").value_or("0"));
    EXPECT_GT(seeded, 30u);
    EXPECT_EQ(localCount(), seeded);
    const auto de = local("DE");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->currencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(de->currencySymbol, QStringLiteral("€"));
    EXPECT_EQ(de->id, std::stoll(m_server->scalar("SELECT id FROM currencies WHERE code = 'DE'").value_or("0")));
    ASSERT_TRUE(de->usdConversionRate);
    std::vector<std::string> sent = targets("/rest/v1/currencies");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "order=currency_name.asc.nullslast")) << sent[0];
    EXPECT_TRUE(contains(sent[0], "select=id,code,currency_code,currency_symbol,currency_name,usd_conversion_rate,"
                                  "created_at,updated_at")
                || contains(sent[0], "select=id, code")) << sent[0];
    // With nothing stored there is no marker yet, so the first request carries no time filter.
    EXPECT_FALSE(contains(sent[0], "or="));

    // Every entry sits at the marker's whole second: strictly after it, nothing comes.
    EXPECT_FALSE(await(repository().sync()));
    sent = targets("/rest/v1/currencies");
    // targets returns the requests so far, so index 1 is the second pull. Its filter uses gt,
    // which leaves out rows stamped exactly at the marker.
    EXPECT_TRUE(contains(sent[1], R"(or=(created_at.gt."2024-01-01T00:00:00.000Z",updated_at.gt."2024-01-01T00:00:00.000Z"))"))
        << sent[1];
    const std::vector<std::string> events = targets("/rest/v1/sync_deletions");
    EXPECT_TRUE(contains(events[1], "created_at=gt.2024-01-01T00:00:00.000Z")) << events[1];
    EXPECT_TRUE(contains(events[1], "table=eq.config.currencies")) << events[1];

    // A change within the marker's second but after its start comes again on every pull.
    m_server->seed("UPDATE currencies SET currency_name = 'Kenya Shilling', updated_at = '2024-01-01T00:00:00.400000+00:00' "
                   "WHERE code = 'KE'");
    // The marker is cut to the whole second: the row at 00:00:00.400 is later than 00:00:00.000
    // and is sent, but the marker stays at 00:00:00.000, so the pull below gets it again and also
    // answers true.
    EXPECT_TRUE(await(repository().sync()));
    EXPECT_EQ(local("KE")->currencyName, QStringLiteral("Kenya Shilling"));
    EXPECT_TRUE(await(repository().sync()));
}

// Entries are matched by country code. The row that comes back as id 900 overwrites the fields of
// the held KE entry, while the local id stays.
TEST_F(CurrencyPullTest, AnEntryReceivedUnderANewIdKeepsItsLocalId)
{
    ASSERT_TRUE(await(repository().sync()));
    const std::int64_t localId = local("KE")->id;
    m_server->seed("DELETE FROM currencies WHERE code = 'KE'");
    m_server->seed("INSERT INTO currencies (id, code, currency_code, currency_symbol, currency_name, created_at) VALUES "
                   "(900, 'KE', 'KES', 'Sh', 'Shilling', '2024-02-01T00:00:00.000000+00:00')");
    ASSERT_TRUE(await(repository().sync()));
    const auto ke = local("KE");
    ASSERT_TRUE(ke);
    EXPECT_EQ(ke->id, localId);
    EXPECT_EQ(ke->currencySymbol, QStringLiteral("Sh"));
    // The new backend row has no rate, so the old one is cleared rather than kept.
    EXPECT_FALSE(ke->usdConversionRate);
}

TEST_F(CurrencyPullTest, DeletionEventsNeedAStrictlyLaterSecondAndMalformedOnesAreSkipped)
{
    ASSERT_TRUE(await(repository().sync()));
    // Strictly later than the marker, so the feed sends them.
    m_server->seed("UPDATE currencies SET updated_at = '2024-03-01T10:00:00.000000+00:00' WHERE code IN ('KE', 'UG')");
    ASSERT_TRUE(await(repository().sync()));
    // The same instant keeps the entry; so does one later in the same second (whole seconds).
    seedDeletionEvent("config.currencies", "KE", "2024-03-01T10:00:00.000000+00:00");
    seedDeletionEvent("config.currencies", "UG", "2024-03-01T10:00:00.700000+00:00");
    seedDeletionEvent("config.currencies", "XX", "2024-03-02T10:00:00.000000+00:00");
    m_server->seed("UPDATE currencies SET updated_at = '2024-03-01T10:00:00.000000+00:00' WHERE code = 'TZ'");
    // The marker is now 10:00:00. KE's event equals it and fails the feed's gt filter. UG's event
    // at 10:00:00.700 passes, but falls in the same whole second as the entry and deletes nothing.
    // TZ's event is one second later and deletes.
    seedDeletionEvent("config.currencies", "TZ", "2024-03-01T10:00:01.000000+00:00");
    ASSERT_TRUE(await(repository().sync()));
    EXPECT_TRUE(local("KE"));
    EXPECT_TRUE(local("UG"));
    EXPECT_FALSE(local("TZ"));
}

TEST_F(CurrencyPullTest, AnUnreadableDeletionTimeFailsThePullAndWritesNothing)
{
    ASSERT_TRUE(await(repository().sync()));
    const std::size_t held = localCount();
    m_server->seed("UPDATE currencies SET currency_name = 'Renamed', updated_at = '2024-05-01T00:00:00.000000+00:00' "
                   "WHERE code = 'KE'");
    // This event is readable and would delete UG by itself. UG must survive, because one
    // unreadable event in the pull stops everything, including the rename of KE.
    seedDeletionEvent("config.currencies", "UG", "2030-01-01T00:00:00.000000+00:00");
    seedDeletionEvent("config.currencies", "TZ", "soon");
    EXPECT_THROW(await(repository().sync()), FormatError);
    EXPECT_EQ(localCount(), held);
    EXPECT_EQ(local("KE")->currencyName, QStringLiteral("Kenyan Shilling"));
    EXPECT_TRUE(local("UG"));
}

TEST_F(CurrencyPullTest, AMalformedEntryFailsThePullAndWritesNothing)
{
    answerNextWithWrongTypes("/rest/v1/currencies");
    EXPECT_THROW(await(repository().sync()), FormatError);
    EXPECT_EQ(localCount(), 0u);
    // The wrong answer covers a single request. The failed pull left nothing behind that would
    // make this one skip rows, so it fills the catalogue.
    EXPECT_TRUE(await(repository().sync()));
    EXPECT_GT(localCount(), 0u);
}

} // namespace
} // namespace pellum::test
