/*
 * Passes the definitions to a Python script through a temporary file and turns the script's exit
 * and output into the reading. A failure to open the file or to finish in time returns early, with
 * accepted still false and the reason in output.
 */
#include "tests/support/ToolSchemaCheck.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>

namespace pellum::test {

ToolSchemaReading readToolSchemas(const QJsonObject& given, bool wantCalls)
{
    ToolSchemaReading reading;
    QTemporaryFile file;
    if (!file.open()) {
        reading.output = QStringLiteral("no file for the tool definitions");
        return reading;
    }
    file.write(QJsonDocument(given).toJson(QJsonDocument::Compact));
    // The script opens the file by name, so the buffered bytes must be written out before it
    // starts.
    file.flush();
    QStringList arguments{QStringLiteral(PELLUM_TOOL_SCHEMA_CHECK), file.fileName()};
    if (wantCalls)
        arguments << QStringLiteral("--want-calls");
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!python.waitForFinished(60000)) {
        python.kill();
        python.waitForFinished();
        reading.output = QStringLiteral("python3 did not read the tool definitions: ") + python.errorString();
        return reading;
    }
    reading.output = QString::fromUtf8(python.readAll());
    // An exit code means something only after a normal exit, so a crash counts as a refusal.
    reading.accepted = python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
    return reading;
}

} // namespace pellum::test
