// The chat texts: QML's ChatTexts is the table its engine was given (a key reads as itself in
// an engine given none), and the C++ behind a view reads the texts it is given, else its
// engine's.
#include "features/chat/presentation/ChatTexts.h"

#include "core/errors/Errors.h"
#include "core/ui/QmlProgramObjects.h"
#include "tests/features/chat/ChatTestTexts.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pellum::chat {
namespace {

//! What the QML of \a engine reads of "chat.new_chat".
QString readInQml(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Pellum.Features.Chat\n"
                      "QtObject { property string title: ChatTexts.t(\"chat.new_chat\") }",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    EXPECT_TRUE(made) << component.errorString().toStdString();
    return made ? made->property("title").toString() : QString();
}

TEST(ChatTextsTest, QmlReadsTheTableItsEngineWasGivenAndEachKeyAsItselfWithoutOne)
{
    EnglishChatTexts english;
    ChatTexts upper([](const QString& key) { return key.toUpper(); });
    QQmlEngine first, second, none;
    ui::QmlProgramObjects::provide<ChatTexts>(first, &english);
    ui::QmlProgramObjects::provide<ChatTexts>(second, &upper);
    EXPECT_EQ(readInQml(first), QStringLiteral("New Chat"));
    EXPECT_EQ(readInQml(second), QStringLiteral("CHAT.NEW_CHAT"));
    EXPECT_EQ(readInQml(none), QStringLiteral("chat.new_chat"));
    // The C++ of the views of an engine given none reads the same keys-only table as its QML.
    EXPECT_EQ(&ChatTexts::of(none), ChatTexts::create(&none, &none));
    EXPECT_EQ(&ChatTexts::of(first), &english);
}

TEST(ChatTextsTest, AnObjectReadsTheTextsItIsGivenElseItsEnginesAndFailsWithNeither)
{
    ChatTexts given([](const QString&) { return QStringLiteral("given"); });
    ChatTexts table([](const QString&) { return QStringLiteral("engine"); });
    QQmlEngine engine;
    ui::QmlProgramObjects::provide<ChatTexts>(engine, &table);
    QObject inEngine;
    QQmlEngine::setContextForObject(&inEngine, engine.rootContext());
    EXPECT_EQ(&ChatTexts::of(inEngine, &given), &given);
    EXPECT_EQ(&ChatTexts::of(inEngine, nullptr), &table);

    QObject outside;
    EXPECT_EQ(&ChatTexts::of(outside, &given), &given);
    try {
        (void)ChatTexts::of(outside, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
        EXPECT_EQ(std::string(e.what()), "QObject was given no chat texts and runs in no QML engine");
    }
}

} // namespace
} // namespace pellum::chat
