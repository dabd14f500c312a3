#pragma once

#include "testing/backend/BackendServer.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <string>

namespace pellum::test {

//! Reads the backend stand-in's tables with @supabase/postgrest-js (tests/backend/rows_check.mjs,
//! named by PELLUM_ROWS_CHECK) signed in with \a accessToken, and fails the test unless
//! every check holds: `{"table", "eq": {column: value}, "rows": [{column: value}]}`.
//! Without PELLUM_ROWS_CHECK (outside ctest's check entry) it says so and checks nothing.
void expectReadByPostgrestJs(const backend::BackendServer& server, const std::string& accessToken,
                             const nlohmann::json& checks);

//! Whether the postgrest-js reads can run here: PELLUM_ROWS_READ names
//! tests/backend/rows_read.mjs (set by ctest's extraction_rows_check entry, which installs
//! the client).
bool postgrestJsReadsRun();

//! The rows of each read `{"table", "eq": {column: value}}` in \a reads as @supabase/postgrest-js,
//! signed in with \a accessToken, gets them from the backend stand-in: one array per read.
//! Fails the test (and answers an empty array) when the script fails or is not named.
nlohmann::json readByPostgrestJs(const backend::BackendServer& server, const std::string& accessToken,
                                 const nlohmann::json& reads);

//! Runs the node script \a script with the backend's address, \a accessToken and a file
//! holding \a input, and fails the test unless it ends with 0 within two minutes.
void expectNodeCheckPasses(const QString& script, const backend::BackendServer& server, const std::string& accessToken,
                           const nlohmann::json& input);

} // namespace pellum::test
