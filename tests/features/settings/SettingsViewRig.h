/*
 * Loads the real settings screen into a QML window and gives tests a hold on both ends: the items
 * they press and the fakes that record the result. Most tests enter through opened(), which calls
 * show() to install the fakes on a new engine and create the window, then open() to load the
 * screen and wait for its controller. Data that the screen reads while loading has to be put into
 * the fixture before that. Outcomes of the fakes can still be changed while the window is open.
 * What the screen does comes back as router calls, snackbar messages and recorded events.
 */
#pragma once

//! The settings window over fake ports, for the view tests: a window with a fake router and
//! account menu, the screen opened in it at a section, and the recording fakes behind it.

#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "features/chat/configuration/ChatSetupHost.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/settings/SettingsController.h"
#include "features/settings/SettingsNavigation.h"
#include "tests/features/chat/ChatEncryptionFakes.h"
#include "tests/features/onboarding/OnboardingFakes.h"
#include "tests/features/settings/SettingsFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace pellum::test {
namespace settings_views_test {

using settingsui::SettingsController;
using settingsui::SettingsNavigation;

//! The shown confirmation card whose title reads \a title, under \a root.
inline QQuickItem* cardTitled(QQuickItem* root, const QString& title)
{
    // An item in Qt Quick counts as invisible when one of its parents is hidden, so a hidden
    // branch is skipped as a whole. A card that has closed but still exists is therefore not
    // found.
    if (!root || !root->isVisible())
        return nullptr;
    // A card with another title does not end the search. It goes on into the children and then to
    // the siblings.
    if (root->objectName() == QLatin1String("confirmationCard")) {
        QQuickItem* heading = findItem(root, QStringLiteral("confirmationTitle"));
        if (heading && heading->property("text").toString() == title)
            return root;
    }
    // The walk follows the visual tree, not QObject ownership, because items created by loaders
    // and dialogs are placed in the scene by their visual parent.
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = cardTitled(child, title))
            return found;
    return nullptr;
}

//! The value text of the settings row named \a name.
inline QString rowValue(QQuickItem* root, const QString& name)
{
    // A missing row reads as an empty string, so an expectation of some value fails with a
    // readable message.
    QQuickItem* row = findItem(root, name);
    return row ? findItem(row, QStringLiteral("settingsRowValue"))->property("text").toString() : QString();
}

// testWidth is a context property and must be set before the window is created. The fakes replace
// their arrays through concat() because pushing into an array held by a var property sends no
// change signal. setSource() hands over the router, section and menu as initial properties, so the
// screen has them from the start, and clearing the source destroys the screen.
inline const char* kWindowQml = R"(
import QtQuick
import Pellum.Ui
Window {
    id: window
    width: testWidth
    height: 720
    visible: true
    color: Theme.colors.pageBackground
    property alias router: fakeRouter
    property alias menu: fakeMenu
    QtObject {
        id: fakeRouter
        property var calls: []
        function canPop() { return true }
        function pop() { calls = calls.concat(["pop"]) }
        function go(location) { calls = calls.concat(["go " + location]) }
    }
    QtObject {
        id: fakeMenu
        property var chosen: []
        property var entries: [
            { kind: "item", id: "settings", labelKey: "settings.title" },
            { kind: "submenu", id: "workspaces", label: "Switch workspace", children: [
                { id: "workspace:org-1", label: "Harbour Supplies", current: true },
                { id: "workspace:org-2", label: "Docks", current: false } ] } ]
        function choose(id) { chosen = chosen.concat([id]) }
    }
    // The page the window opens over: it stays in view around the panel.
    Rectangle {
        objectName: "pageBelow"
        anchors.fill: parent
        color: Theme.colors.surfaceContainer
        AppText { x: 12; y: 12; text: "The chat home below" }
    }
    Loader { id: holder; objectName: "holder"; anchors.fill: parent }
    function open(section, from) {
        holder.setSource("qrc:/qt/qml/Pellum/Features/Settings/SettingsScreen.qml",
                         { router: fakeRouter, section: section, from: from, workspaceMenu: fakeMenu })
    }
    function close() { holder.source = "" }
}
)";

// The fakes are members of the fixture, while a test holds its window in a local variable. The
// window is therefore destroyed before the fakes it refers to.
class SettingsViewsTest : public ::testing::Test
{
protected:
    // Gives the tests a common start: a signed-in user, a current workspace owned by u1, and two
    // pending invites to other workspaces. Tests adjust this before they open the window.
    void SetUp() override
    {
        fixture.account->user = signedInUser();
        fixture.workspaces->current = workspaceOwnedBy(QStringLiteral("u1"));
        fixture.workspaces->inviteList
            = {inviteWithId(7, QStringLiteral("org-2")), inviteWithId(8, QStringLiteral("org-3"))};
    }

    // Everything QML looks up through the engine is provided before the component is created,
    // since bindings and controllers start asking for it during creation. The engine is the
    // caller's and must outlive the returned window.
    std::unique_ptr<QObject> show(QQmlEngine& engine, int width = 1100)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        settingsui::SettingsPorts ports = fixture.ports();
        // The original function is copied into the lambda before ports.texts is replaced, so the
        // fallback calls the original and not the wrapper itself. The overrides are searched on
        // each call by key alone, so an overridden text ignores its arguments.
        ports.texts = [this, texts = ports.texts](const QString& key, const QStringList& args) {
            const auto own = textOverrides.find(key);
            return own != textOverrides.end() ? own->second : texts(key, args);
        };
        ui::QmlProgramObjects::providePorts<SettingsController>(engine, ports);
        ui::QmlProgramObjects::provide<ui::UrlOpener>(engine, &opener);
        ui::QmlProgramObjects::provide<chat::ChatEncryptionHost>(engine, &encryptionHost);
        ui::QmlProgramObjects::provide<chat::ChatSetupHost>(engine, &setupHost);
        onboarding::provideOnboardingEnvironment(engine, workspaceCreation.environment());
        ui::QmlProgramObjects::provide<ui::Snackbars>(engine, &bars);
        bars.attachHost();
        engine.rootContext()->setContextProperty(QStringLiteral("testWidth"), width);
        QQmlComponent component(&engine);
        // The source is given inline. The URL only names it in error messages and serves as the
        // base for relative paths.
        component.setData(kWindowQml, QUrl(QStringLiteral("qrc:/settings-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        // The expectation is not fatal, because fatal assertions cannot be used in a function that
        // returns a value. The component's error text shows why the QML failed to load.
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (auto* window = qobject_cast<QQuickWindow*>(root.get())) {
            // Clicks and screenshots need a window that is really on display, which visible: true
            // alone does not promise at this point.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return root;
    }

    QQuickItem* open(QObject* root, const QString& section = {}, const QString& from = {})
    {
        // Parameters of an untyped QML function are QVariants, so the strings are wrapped to match
        // its signature.
        QMetaObject::invokeMethod(root, "open", Q_ARG(QVariant, section), Q_ARG(QVariant, from));
        auto* window = qobject_cast<QQuickWindow*>(root);
        QQuickItem* screen = nullptr;
        // The conditions build on one another: the screen must exist before its controller can be
        // read, and the controller must exist before it can say that it has loaded.
        EXPECT_TRUE(spinUntil([&] {
            screen = findItem(window->contentItem(), QStringLiteral("settingsScreen"));
            return screen && controllerOf(screen) && controllerOf(screen)->loaded();
        }));
        settle();
        return screen;
    }

    //! A window over fake ports with the settings screen open in it.
    struct Opened
    {
        // The engine is declared before the root so that it is destroyed after it, as members go
        // in reverse order. The window and screen pointers own nothing and are valid only while
        // the root lives and the screen stays loaded.
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow* window = nullptr;
        QQuickItem* screen = nullptr;
        QObject* router() const { return root->property("router").value<QObject*>(); }
        QQuickItem* content() const { return window->contentItem(); }
    };
    std::unique_ptr<Opened> opened(const QString& section = {}, const QString& from = {}, int width = 1100)
    {
        // The struct lives on the heap because a QQmlEngine can be neither copied nor moved, so it
        // could not be handed out of an ordinary local variable.
        auto made = std::make_unique<Opened>();
        made->root = show(made->engine, width);
        made->window = qobject_cast<QQuickWindow*>(made->root.get());
        made->screen = open(made->root.get(), section, from);
        EXPECT_NE(made->screen, nullptr);
        return made;
    }

    static SettingsController* controllerOf(QQuickItem* screen)
    {
        // Gives null when the property is unset or holds another type, which the wait in open()
        // relies on while the screen is still being built.
        return screen->property("controller").value<SettingsController*>();
    }
    static SettingsNavigation* navigationOf(QQuickItem* screen)
    {
        return screen->property("navigation").value<SettingsNavigation*>();
    }

    std::pair<QString, QVariantMap> lastEvent() const
    {
        // With no events recorded, the result is a pair with an empty name. A test can thus poll
        // this before anything has happened.
        return fixture.events->empty() ? std::pair<QString, QVariantMap>() : fixture.events->back();
    }

    // Picks the views of sections out of the recorded events, in order, as "section/entry_point".
    // A view of help with the entry point x reads "help/x".
    QStringList sectionEvents() const
    {
        QStringList out;
        for (const auto& [name, properties] : *fixture.events)
            if (name == QLatin1String("settings_section_viewed"))
                out << properties.value(QStringLiteral("section")).toString() + QLatin1Char('/')
                        + properties.value(QStringLiteral("entry_point")).toString();
        return out;
    }

    SettingsFixturePorts fixture;
    //! Texts of the table that the test sets itself, by key.
    std::map<QString, QString> textOverrides;
    RecordingUrlOpener opener;
    // Must stay above the two chat hosts: encryptionHost is built from its ports, and setupHost
    // writes into its events.
    EncryptionRig encryption;
    chat::ChatEncryptionHost encryptionHost{encryption.ports};
    //! What makes a new workspace: the onboarding's controller over recording fakes.
    FakeOnboarding workspaceCreation;
    //! The chat set-up without chat networks; its events join the encryption's.
    chat::ChatSetupHost setupHost{chat::ChatSetupHost::Dependencies{
        .bridges = [] { return static_cast<chat::Bridges*>(nullptr); },
        .initialize = [] { return Future<void>::ready(); },
        .prepareForNetwork = {},
        .beginImport = {},
        .track = [this](analytics::AnalyticsEvent e, const EncryptionRig::Properties& p) {
            // The event is stored under its wire name, so tests can find it with
            // named("chat_network_requested") next to the events of the encryption.
            encryption.events.emplace_back(analytics::wireName(e).toStdString(), p);
        },
        .copyText = {},
        .lifecycle = {},
        .encryption = {}}};
    ui::Snackbars bars{nullptr};
};

} // namespace settings_views_test
} // namespace pellum::test
