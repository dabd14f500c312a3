// The composer's scope as the views inside a chat window find it, pop-ups included.
#include "features/chat/composer/ChatComposerScope.h"
#include "features/chat/composer/ChatComposerController.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <memory>

namespace pellum::test {
namespace {

using chatui::ChatComposerScope;

// Both pop-ups are parented to the window's overlay and differ only in where they are declared:
// 'popup' inside the ChatComposerScope, 'elsewhere' beside it. An item in the first must find the
// scope and an item in the second must not, so a walk up the visual parents alone cannot pass, nor
// can a lookup that takes whichever scope the window holds.
TEST(ChatComposerScopeTest, AViewInAPopUpMadeUnderTheScopeFindsIt)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Pellum.Features.Chat\n"
                      "Window { width: 300; height: 300; visible: true\n"
                      " ChatComposerScope { objectName: 'scope'; anchors.fill: parent\n"
                      "  Item { objectName: 'inScope'; width: 10; height: 10 }\n"
                      "  Popup { objectName: 'popup'; parent: Overlay.overlay; width: 100; height: 100\n"
                      "   contentItem: Item { Item { objectName: 'inPopup'; width: 10; height: 10 } } } }\n"
                      " Popup { objectName: 'elsewhere'; parent: Overlay.overlay; width: 100; height: 100\n"
                      "  contentItem: Item { Item { objectName: 'outside'; width: 10; height: 10 } } } }",
                      QUrl());
    // create() hands ownership to the caller. The window is declared after the engine and so is
    // destroyed before it. A root of another type casts to null and ends the test at the next
    // line.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* scope = window->findChild<ChatComposerScope*>(QStringLiteral("scope"));
    ASSERT_NE(scope, nullptr);
    QObject* popup = window->findChild<QObject*>(QStringLiteral("popup"));
    QObject* elsewhere = window->findChild<QObject*>(QStringLiteral("elsewhere"));
    ASSERT_TRUE(popup && elsewhere);
    QMetaObject::invokeMethod(popup, "open");
    QMetaObject::invokeMethod(elsewhere, "open");
    // A pop-up counts as opened once its enter transition is over, so the lookups below run with
    // both contents already placed in the overlay.
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool() && elsewhere->property("opened").toBool(); }));

    auto* inScope = window->findChild<QQuickItem*>(QStringLiteral("inScope"));
    auto* inPopup = window->findChild<QQuickItem*>(QStringLiteral("inPopup"));
    auto* outside = window->findChild<QQuickItem*>(QStringLiteral("outside"));
    ASSERT_TRUE(inScope && inPopup && outside);
    // The pop-up's view hangs in the overlay, outside the scope's items.
    ASSERT_NE(inPopup->window(), nullptr);
    EXPECT_EQ(ChatComposerScope::scopeOf(inScope), scope);
    EXPECT_EQ(ChatComposerScope::scopeOf(inPopup), scope);
    // Null here shows that sharing a window with a scope is not enough.
    EXPECT_EQ(ChatComposerScope::scopeOf(outside), nullptr);
    EXPECT_EQ(ChatComposerScope::maybeOf(inPopup), nullptr) << "a scope without a controller gives none";
}

} // namespace
} // namespace pellum::test
