#pragma once

// Backend rows read and written with @supabase/postgrest-js (tests/backend, the
// reader named by PELLUM_ROWS_READ and the writer beside it), as the signed-in
// user, the way another program of the same user would reach them.
#include <QtCore/QString>

#include <nlohmann/json.hpp>

namespace pellum::test::walkthrough {

//! For each read `{"table", "eq"}`, its rows. Null when the read failed.
nlohmann::json readByPostgrestJs(const QString& base, const nlohmann::json& reads);

//! Upserts \a row into \a table on the columns \a onConflict; the stored rows,
//! null when the write failed.
nlohmann::json writeByPostgrestJs(const QString& base, const std::string& table, const nlohmann::json& row,
                                  const std::string& onConflict);

} // namespace pellum::test::walkthrough
