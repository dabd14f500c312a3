/*
 * Reads and writes one text column of the backend's "organisations" table, a note per workspace,
 * with a cache in memory. Loading answers from the cache when it can and falls back to it on
 * errors, so backend failures do not reach its caller. Saving lets such failures through and
 * updates the cache only after the backend confirms a changed row.
 */
#include "services/organisation/service/OrganisationAiContextService.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/utils/TextFormat.h"
#include "services/supabase/PostgrestClient.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/data/repository/BackendRows_p.h"

#include <nlohmann/json.hpp>

namespace pellum::organisation {

using nlohmann::json;

namespace {

constexpr const char* kColumn = "ai_business_context";

} // namespace

OrganisationAiContextService::OrganisationAiContextService(std::function<supabase::SupabaseService&()> backend)
    : m_backend(backend ? std::move(backend) : user::AccountsEnvironment::completed({}).backend)
{
}

// The limit counts UTF-16 units, in which an emoji takes two.
QString OrganisationAiContextService::cut(const QString& text, int limit)
{
    // Keeping a lone high surrogate would send invalid text.
    return utils::TextFormat::leftUnits(text, limit);
}

Future<std::optional<QString>> OrganisationAiContextService::load(QString organisationUid)
{
    // A cached none is an answer as well: a workspace known to have no note is not asked for
    // again.
    if (const auto it = m_cache.find(organisationUid); it != m_cache.end())
        co_return it->second;
    std::exception_ptr failure;
    std::optional<QString> note;
    try {
        Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
        supabase::PostgrestClient db = co_await handle;
        supabase::QueryBuilder query = db.from("organisations");
        // No matching row is not an error here: the answer is then null, which passes both
        // branches below and leaves the note none.
        query.select(kColumn).eq("uid", organisationUid.toStdString()).maybeSingle();
        Future<json> answer = query.execute();
        const json row = co_await answer;
        // A null column or a text of only blanks also ends as none.
        if (row.is_object() && row.contains(kColumn) && row[kColumn].is_string()) {
            const QString text = QString::fromStdString(row[kColumn].get<std::string>()).trimmed();
            if (!text.isEmpty())
                note = text;
        } else if (!row.is_null() && !row.is_object()) {
            throw FormatError("the backend answered a note row that is not an object");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcOrganisation).noquote() << logging::text("reading " + organisationUid.toStdString() + " failed: "
                                   + errorText(failure));
        // Looked up again because a save or another load may have filled the entry during the
        // wait. The failure itself is not cached, so the next load asks the backend again.
        const auto it = m_cache.find(organisationUid);
        co_return it == m_cache.end() ? std::nullopt : it->second;
    }
    m_cache[organisationUid] = note;
    co_return note;
}

Future<bool> OrganisationAiContextService::save(QString organisationUid, QString text)
{
    const QString note = cut(text.trimmed());
    // A blank text returns false before the backend is contacted, so saving cannot be used to
    // clear a note.
    if (note.isEmpty())
        co_return false;
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("organisations");
    // Selecting the uid makes the update return the rows it changed. An empty answer means that no
    // row was updated, which is reported as false.
    query.update(json{{kColumn, note.toStdString()}}).eq("uid", organisationUid.toStdString()).select("uid");
    Future<json> answer = query.execute();
    const json rows = co_await answer;
    if (!rows.is_array() || rows.empty())
        co_return false;
    // Caches the trimmed and cut text that was sent, so a later load gives what the backend holds
    // and not what was typed.
    m_cache[organisationUid] = note;
    co_return true;
}

} // namespace pellum::organisation
