#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::organisation {

//! \brief The short business note of a workspace that the assistant and the background
//! extraction hand to the language model. It lives only on the backend (column
//! "ai_business_context" of "organisations"); what was read or written is kept in memory
//! per workspace until the user signs out. The program builds one and hands it to the
//! assistant, the background extraction and the workspace service (which clears it).
class OrganisationAiContextService
{
public:
    //! Longest note, in UTF-16 code units.
    static constexpr int kMaxLength = 1000;

    //! Reads and writes the notes through the backend \a backend reaches; unset, every
    //! request fails with StateError (a load logs it and answers what the cache holds).
    explicit OrganisationAiContextService(std::function<supabase::SupabaseService&()> backend);

    //! The note, or none when the workspace has none. Never fails: a failed read is
    //! logged and answered with what the cache holds (and not cached).
    Future<std::optional<QString>> load(QString organisationUid);
    //! Stores the trimmed note, cut to kMaxLength units without splitting a character.
    //! False without a request for blank text, and when the backend changed no row.
    //! Request errors propagate.
    Future<bool> save(QString organisationUid, QString text);
    //! The note the cache holds for \a organisationUid: none when none is held or the
    //! workspace has none. Makes no request.
    std::optional<QString> cached(const QString& organisationUid) const
    {
        const auto found = m_cache.find(organisationUid);
        return found == m_cache.end() ? std::nullopt : found->second;
    }
    //! Forgets every note (sign-out).
    void clear() { m_cache.clear(); }

    //! \a text cut to at most \a limit UTF-16 units, never inside a surrogate pair.
    static QString cut(const QString& text, int limit = kMaxLength);

private:
    std::function<supabase::SupabaseService&()> m_backend;
    std::map<QString, std::optional<QString>> m_cache;
};

} // namespace pellum::organisation
