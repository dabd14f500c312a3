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

void expectNodeCheckPasses(const QString& script, const backend::BackendServer& server, const std::string& accessToken,
                           const nlohmann::json& input)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QByteArray::fromStdString(input.dump()));
    file.flush();
    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"),
               {script, QString::fromStdString(server.url()), QString::fromStdString(accessToken), file.fileName()});
    ASSERT_TRUE(node.waitForFinished(120000)) << "node did not finish";
    EXPECT_EQ(node.exitCode(), 0) << node.readAll().toStdString();
}

} // namespace pellum::test
