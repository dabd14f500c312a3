#include "tests/app/PostgrestJs.h"

#include "services/supabase/SupabaseService.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>

#include <cstdio>

namespace pellum::test::walkthrough {

namespace {

//! Runs the script \a name of the reader's folder on \a input as the signed-in
//! user; what it printed, parsed, or null when it failed.
nlohmann::json runScript(const QString& base, const QString& name, const nlohmann::json& input)
{
    const QString reader = qEnvironmentVariable("PELLUM_ROWS_READ");
    const std::optional<supabase::Session> session = programBackend().session();
    if (reader.isEmpty() || !session)
        return fail("no postgrest-js reader or no session to read with"), nullptr;
    QTemporaryFile file;
    if (!file.open())
        return fail("no file for the postgrest-js script's input"), nullptr;
    file.write(QByteArray::fromStdString(input.dump()));
    file.flush();
    QProcess node;
    node.start(QStringLiteral("node"), {QFileInfo(reader).dir().filePath(name), base,
                                        QString::fromStdString(session->accessToken), file.fileName()});
    // The program's event loop keeps turning while node runs.
    if (!spin([&] { return node.state() == QProcess::NotRunning; }, 60000) || node.exitStatus() != QProcess::NormalExit
        || node.exitCode() != 0) {
        std::printf("walkthrough: node said %s\n", node.readAllStandardError().constData());
        return fail("the postgrest-js script failed"), nullptr;
    }
    nlohmann::json out = nlohmann::json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
    if (!out.is_array())
        return fail("the postgrest-js script answered something else"), nullptr;
    return out;
}

} // namespace

nlohmann::json readByPostgrestJs(const QString& base, const nlohmann::json& reads)
{
    nlohmann::json rows = runScript(base, QStringLiteral("rows_read.mjs"), reads);
    if (!rows.is_null() && rows.size() != reads.size())
        return fail("the postgrest-js read answered something else"), nullptr;
    return rows;
}

nlohmann::json writeByPostgrestJs(const QString& base, const std::string& table, const nlohmann::json& row,
                                  const std::string& onConflict)
{
    return runScript(base, QStringLiteral("rows_write.mjs"),
                     {{"table", table}, {"row", row}, {"on_conflict", onConflict}});
}

} // namespace pellum::test::walkthrough
