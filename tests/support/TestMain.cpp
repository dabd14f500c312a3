// Shared main of the C++ test binaries: an application object for the event loop that
// resumes futures, then GoogleTest; a crash names the running test and its stacks.
#include "tests/support/CrashReport.h"

#include <QtGui/QGuiApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

const char* runningTest()
{
    static char name[512];
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return nullptr;
    std::snprintf(name, sizeof name, "%s.%s", info->test_suite_name(), info->name());
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pellum::test::installCrashReport(runningTest);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
