/*
 * Lets tests check the backend's tables through a node script, run as a child process that gets
 * the server address, an access token and a JSON file. runNode does the process work and returns
 * plain results; the public functions turn them into test failures. The two reading functions find
 * their scripts in environment variables, and a missing one is passed over by the check but is a
 * failure for the read, so callers ask postgrestJsReadsRun first.
 */
#include "tests/services/extraction/PostgrestReadBack.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace pellum::test {

void expectReadByPostgrestJs(const backend::BackendServer& server, const std::string& accessToken,
                             const nlohmann::json& checks)
{
    const char* reader = std::getenv("PELLUM_ROWS_CHECK");
    if (!reader) {
        std::cout << "The postgrest-js read runs under ctest's extraction_rows_check\n";
        return;
    }
    expectNodeCheckPasses(QString::fromUtf8(reader), server, accessToken, checks);
}

namespace {

// The defaults describe a failed run, so a result returned before node starts already reads as a
// failure.
struct NodeRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

//! Runs \a script with the backend's address, \a accessToken and a file holding \a input.
NodeRun runNode(const QString& script, const backend::BackendServer& server, const std::string& accessToken,
                const nlohmann::json& input)
{
    NodeRun run;
    // The file is removed when this object is destroyed, so it must live until node has ended.
    QTemporaryFile file;
    if (!file.open()) {
        run.err = "no temporary file for the script's input";
        return run;
    }
    file.write(QByteArray::fromStdString(input.dump()));
    // Node opens the file by name, so bytes still in Qt's buffer would be missing from its input.
    file.flush();
    QProcess node;
    node.start(QStringLiteral("node"),
               {script, QString::fromStdString(server.url()), QString::fromStdString(accessToken), file.fileName()});
    // Gives up after two minutes, and is also false when node could not be started. The exit code
    // means something only when this is true, so callers look at finished first.
    run.finished = node.waitForFinished(120000);
    if (!run.finished)
        node.kill();
    run.exitCode = node.exitCode();
    run.out = node.readAllStandardOutput();
    run.err = node.readAllStandardError();
    return run;
}

} // namespace

bool postgrestJsReadsRun() { return std::getenv("PELLUM_ROWS_READ") != nullptr; }

nlohmann::json readByPostgrestJs(const backend::BackendServer& server, const std::string& accessToken,
                                 const nlohmann::json& reads)
{
    const char* reader = std::getenv("PELLUM_ROWS_READ");
    if (!reader) {
        ADD_FAILURE() << "PELLUM_ROWS_READ names no reader";
        return nlohmann::json::array();
    }
    const NodeRun run = runNode(QString::fromUtf8(reader), server, accessToken, reads);
    if (!run.finished || run.exitCode != 0) {
        ADD_FAILURE() << "the postgrest-js read failed: " << run.err.toStdString();
        return nlohmann::json::array();
    }
    // With exceptions off, bad JSON gives a discarded value, which is not an array and so falls
    // into the check below.
    nlohmann::json rows = nlohmann::json::parse(run.out.toStdString(), nullptr, false);
    // Callers match answers to reads by position, so a different count is refused as a whole.
    if (!rows.is_array() || rows.size() != reads.size()) {
        ADD_FAILURE() << "the postgrest-js read answered " << run.out.toStdString();
        return nlohmann::json::array();
    }
    return rows;
}

void expectNodeCheckPasses(const QString& script, const backend::BackendServer& server, const std::string& accessToken,
                           const nlohmann::json& input)
{
    const NodeRun run = runNode(script, server, accessToken, input);
    // The fatal assertion leaves only this function; the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_TRUE(run.finished) << "node did not finish";
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
}

} // namespace pellum::test
