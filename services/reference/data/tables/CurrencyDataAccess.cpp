#include "services/reference/data/tables/CurrencyDataAccess.h"

#include "services/user/data/tables/OrganisationUserDataAccess.h"
#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/models/RecordJson.h"

namespace pellum::reference {

using database::ChangeSet;
using database::Row;
namespace column = user::column;
namespace timecolumn = user::timecolumn;

CurrencyDataAccess::CurrencyDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "currencies", "id")
{
}

Future<std::optional<QDateTime>> CurrencyDataAccess::lastUpdatedTimestamp()
{
    Future<database::Rows> rows = selectNow({R"(SELECT max("created_at"), max("updated_at") FROM "currencies")", {}});
    co_return user::newestOf(co_await rows);
}

Future<std::optional<CurrencyInfo>> CurrencyDataAccess::getByCountryCode(QString code)
{
    Future<database::Rows> rows = selectNow({R"(SELECT * FROM "currencies" WHERE "code" = ? LIMIT 1)", {code}});
    const database::Rows found = co_await rows;
    if (found.empty())
        co_return std::nullopt;
    co_return domainFromDataClass(found.front(), {});
}

CurrencyInfo CurrencyDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    CurrencyInfo currency;
    currency.id = row.at("id").toInt();
    currency.code = row.at("code").toQString();
    currency.currencyCode = row.at("currency_code").toQString();
    currency.currencySymbol = row.at("currency_symbol").toQString();
    currency.currencyName = row.at("currency_name").toQString();
    if (!row.at("usd_conversion_rate").isNull())
        currency.usdConversionRate = row.at("usd_conversion_rate").toReal();
    currency.createdAt = timecolumn::fromSql(row.at("created_at").toInt());
    currency.updatedAt = column::optionalTime(row.at("updated_at"));
    return currency;
}

ChangeSet CurrencyDataAccess::domainToInsertCompanion(const CurrencyInfo& currency) const
{
    ChangeSet c;
    c.set("id", currency.id);
    c.set("code", currency.code);
    c.set("currency_code", currency.currencyCode);
    c.set("currency_symbol", currency.currencySymbol);
    c.set("currency_name", currency.currencyName);
    c.set("usd_conversion_rate",
          currency.usdConversionRate ? database::Value(*currency.usdConversionRate) : database::Value());
    c.set("created_at", timecolumn::toSql(currency.createdAt));
    c.set("updated_at", column::time(currency.updatedAt));
    return c;
}

ChangeSet CurrencyDataAccess::domainToUpdateCompanion(const CurrencyInfo& currency) const
{
    return domainToInsertCompanion(currency);
}

} // namespace pellum::reference
