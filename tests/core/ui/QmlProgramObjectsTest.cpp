/*
 * Checks the register that hands C++ objects to QML by engine and class. Each test provides an
 * object to an engine and looks it up again; the class used when providing is the key, whatever
 * the object's real type.
 */
#include "core/ui/QmlProgramObjects.h"

#include "tests/support/LogCapture.h"

#include <QtCore/QTimer>
#include <QtQml/QJSEngine>

#include <gtest/gtest.h>

#include <memory>

namespace pellum::ui {
namespace {

TEST(QmlProgramObjects, AnObjectIsFoundByItsClassInTheEngineItWasGivenTo)
{
    QJSEngine engine;
    QJSEngine other;
    QObject object;
    QmlProgramObjects::provide(engine, &object);
    EXPECT_EQ(QmlProgramObjects::provided<QObject>(&engine), &object);
    EXPECT_EQ(QmlProgramObjects::provided<QTimer>(&engine), nullptr) << "found by its class only";
    EXPECT_EQ(QmlProgramObjects::provided<QObject>(&other), nullptr) << "another engine was given none";
    EXPECT_EQ(QmlProgramObjects::provided<QObject>(nullptr), nullptr);
    // The object is on the stack here, so deletion by the engine would be an error.
    EXPECT_EQ(QJSEngine::objectOwnership(&object), QJSEngine::CppOwnership) << "the engine never deletes it";
}

TEST(QmlProgramObjects, AnObjectGivenAsAClassItDerivesFromIsFoundByThatClass)
{
    QJSEngine engine;
    QTimer timer;
    // The explicit template argument sets the key to QObject; left out, it would be deduced as
    // QTimer.
    QmlProgramObjects::provide<QObject>(engine, &timer);
    EXPECT_EQ(QmlProgramObjects::provided<QObject>(&engine), &timer);
    EXPECT_EQ(QmlProgramObjects::provided<QTimer>(&engine), nullptr) << "not by its own class";
}

TEST(QmlProgramObjects, ALaterObjectOfTheClassTakesThePlaceAndAGoneOneIsNotFound)
{
    QJSEngine engine;
    QTimer first;
    auto second = std::make_unique<QTimer>();
    QmlProgramObjects::provide(engine, &first);
    QmlProgramObjects::provide(engine, second.get());
    EXPECT_EQ(QmlProgramObjects::provided<QTimer>(&engine), second.get());
    // Deletes the provided object. The lookup must then give null, neither a dangling pointer nor
    // the replaced first timer.
    second.reset();
    EXPECT_EQ(QmlProgramObjects::provided<QTimer>(&engine), nullptr);
}

TEST(QmlProgramObjects, ASingletonTheEngineWasNotGivenIsNullAndLoggedByItsClass)
{
    QJSEngine engine;
    // Must exist before the failing lookup, so that its message is captured.
    test::LogCapture log;
    EXPECT_EQ(QmlProgramObjects::singleton<QTimer>(&engine), nullptr);
    EXPECT_EQ(log.countIn(QStringLiteral("core.ui"), QStringLiteral("QTimer")), 1);
    QTimer timer;
    QmlProgramObjects::provide(engine, &timer);
    // Once provided, the same call succeeds; the earlier miss is not remembered.
    EXPECT_EQ(QmlProgramObjects::singleton<QTimer>(&engine), &timer);
}

} // namespace
} // namespace pellum::ui
