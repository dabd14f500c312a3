/*
 * Reaches the backend from outside the program by running node scripts in child processes. The
 * reads, writes and remote calls all end in runScript, which passes a script the address, an
 * access token and a JSON input file, and parses the array it prints. The forms without a token
 * take it from the running program's session; the As forms take one from the caller, such as the
 * access_token in what signInByCode returns. Failure comes back as null or as an empty object.
 */
#include "tests/app/PostgrestJs.h"

#include "services/supabase/SupabaseService.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryFile>
#include <QtTest/QTest>

#include <cstdio>

namespace pellum::test::walkthrough {

namespace {

//! The signed-in user's access token; empty without a session.
QString signedInToken()
{
    // Throws StateError outside a run of the program, so the forms without a token work only
    // during one.
    const std::optional<supabase::Session> session = programBackend().session();
    return session ? QString::fromStdString(session->accessToken) : QString();
}

//! Runs the script \a name of the reader's folder on \a input as the account of \a token;
//! what it printed, parsed, or null when it failed.
nlohmann::json runScript(const QString& base, const QString& name, const nlohmann::json& input, const QString& token)
{
    const QString reader = qEnvironmentVariable("PELLUM_ROWS_READ");
    // The comma drops what fail() returns, and nullptr becomes the JSON null that callers test
    // for.
    if (reader.isEmpty() || token.isEmpty())
        return fail("no postgrest-js reader or no session to read with"), nullptr;
    // Declared before the process and so destroyed after it: the file is there for as long as node
    // runs.
    QTemporaryFile file;
    if (!file.open())
        return fail("no file for the postgrest-js script's input"), nullptr;
    file.write(QByteArray::fromStdString(input.dump()));
    // Node opens the file by name, so the bytes must have left Qt's buffer before it starts.
    file.flush();
    QProcess node;
    node.start(QStringLiteral("node"), {QFileInfo(reader).dir().filePath(name), base, token, file.fileName()});
    // The program's event loop keeps turning while node runs.
    if (!spin([&] { return node.state() == QProcess::NotRunning; }, 60000) || node.exitStatus() != QProcess::NormalExit
        || node.exitCode() != 0) {
        std::printf("walkthrough: node said %s\n", node.readAllStandardError().constData());
        return fail("the postgrest-js script failed"), nullptr;
    }
    // With exceptions off, empty or malformed output parses to a discarded value, which is no
    // array and fails the test below.
    nlohmann::json out = nlohmann::json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
    if (!out.is_array())
        return fail("the postgrest-js script answered something else"), nullptr;
    return out;
}

} // namespace

nlohmann::json readByPostgrestJs(const QString& base, const nlohmann::json& reads)
{
    return readByPostgrestJsAs(base, signedInToken(), reads);
}

nlohmann::json readByPostgrestJsAs(const QString& base, const QString& token, const nlohmann::json& reads)
{
    nlohmann::json rows = runScript(base, QStringLiteral("rows_read.mjs"), reads, token);
    // A JSON null has size 0, so without the first test a failed script would be reported twice.
    if (!rows.is_null() && rows.size() != reads.size())
        return fail("the postgrest-js read answered something else"), nullptr;
    return rows;
}

nlohmann::json writeByPostgrestJs(const QString& base, const std::string& table, const nlohmann::json& row,
                                  const std::string& onConflict)
{
    return writeByPostgrestJsAs(base, signedInToken(), table, row, onConflict);
}

nlohmann::json writeByPostgrestJsAs(const QString& base, const QString& token, const std::string& table,
                                    const nlohmann::json& row, const std::string& onConflict)
{
    return runScript(base, QStringLiteral("rows_write.mjs"),
                     {{"table", table}, {"row", row}, {"on_conflict", onConflict}}, token);
}

nlohmann::json callByPostgrestJs(const QString& base, const std::string& procedure, const nlohmann::json& args)
{
    return callByPostgrestJsAs(base, signedInToken(), procedure, args);
}

nlohmann::json callByPostgrestJsAs(const QString& base, const QString& token, const std::string& procedure,
                                   const nlohmann::json& args)
{
    return runScript(base, QStringLiteral("rows_write.mjs"), {{"rpc", procedure}, {"args", args}}, token);
}

QJsonObject signInByCode(const QString& base, const QString& email)
{
    const QJsonObject sent = postToStandIn(base + QStringLiteral("/auth/v1/otp"), {{"email", email}});
    // An empty object is the good answer here; one with content counts as a refusal.
    if (!sent.isEmpty())
        return fail("the stand-in sent no code"), QJsonObject();
    const QString code = codeFor(base, email);
    const QJsonObject session = postToStandIn(base + QStringLiteral("/auth/v1/verify"),
                                              {{"email", email}, {"token", code}, {"type", "email"}});
    return session.value(QStringLiteral("access_token")).toString().isEmpty() ? QJsonObject() : session;
}

nlohmann::json backendRowsWhen(const QString& base, const std::string& table, const nlohmann::json& eq,
                               const std::function<bool(const nlohmann::json&)>& wanted)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // One read in the list gives one entry, so read[0] holds the table's rows. `wanted` is
        // also asked about an empty array, which lets a caller wait for rows to go.
        const nlohmann::json read = readByPostgrestJs(base, {{{"table", table}, {"eq", eq}}});
        if (read.is_array() && !read.empty() && read[0].is_array() && wanted(read[0]))
            return read[0];
        QTest::qWait(500);
    }
    return nullptr;
}

} // namespace pellum::test::walkthrough
