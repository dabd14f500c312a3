#pragma once

// Backend rows read and written with @supabase/postgrest-js (tests/backend, the
// reader named by PELLUM_ROWS_READ and the writer beside it), as the signed-in
// user, the way another program of the same user would reach them, or as another
// account signed in by its code.
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace pellum::test::walkthrough {

//! For each read `{"table", "eq"}` (with "select" as postgrest-js takes it, every column
//! when left out), its rows. Null when the read failed.
nlohmann::json readByPostgrestJs(const QString& base, const nlohmann::json& reads);

//! The same reads as the account whose access token is \a token.
nlohmann::json readByPostgrestJsAs(const QString& base, const QString& token, const nlohmann::json& reads);

//! Upserts \a row into \a table on the columns \a onConflict; the stored rows,
//! null when the write failed.
nlohmann::json writeByPostgrestJs(const QString& base, const std::string& table, const nlohmann::json& row,
                                  const std::string& onConflict);
//! The same write as the account whose access token is \a token.
nlohmann::json writeByPostgrestJsAs(const QString& base, const QString& token, const std::string& table,
                                    const nlohmann::json& row, const std::string& onConflict);

//! Calls the remote procedure \a procedure with \a args as the signed-in user, as another
//! program of theirs would; its answer (an array of rows), null when the call failed.
nlohmann::json callByPostgrestJs(const QString& base, const std::string& procedure, const nlohmann::json& args);
//! The same call as the account whose access token is \a token.
nlohmann::json callByPostgrestJsAs(const QString& base, const QString& token, const std::string& procedure,
                                   const nlohmann::json& args);

//! Signs \a email in on the stand-in by the code it sent (a new account on first use), as
//! another program would; the session ("access_token", "user" with its "id"), empty when
//! the sign-in failed.
QJsonObject signInByCode(const QString& base, const QString& email);

//! The rows of \a table that match \a eq as postgrest-js reads them, asked again for up to
//! ten seconds until \a wanted holds for them; null when it never did.
nlohmann::json backendRowsWhen(const QString& base, const std::string& table, const nlohmann::json& eq,
                               const std::function<bool(const nlohmann::json&)>& wanted);

} // namespace pellum::test::walkthrough
