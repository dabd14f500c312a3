#pragma once

// A root view over a start-up whose services are ready at once, loaded from the real
// window QML under the offscreen platform.
#include "app/root/AppLifecycle.h"
#include "app/root/RootView.h"
#include "app/router/Router.h"
#include "app/shell/ShellHost.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickWindow>

#include <functional>

namespace pellum::test {

class Ready : public lifecycle::Initializer
{
public:
    explicit Ready(std::string n) : Initializer(n) {}

protected:
    Future<void> onInitialize() override { co_return; }
};

//! The guard reads the same answers the start-up sequence acts on.
struct World : app::GuardState, splash::ProfileState
{
    app::ServiceRegistry* registry = nullptr;
    bool signed_ = false, incomplete = false, workspace = false;
    bool coreReady() const override { return registry->allInitialized(app::ServicePriority::core); }
    bool userServicesReady() const override { return registry->allInitialized(app::ServicePriority::userRelated); }
    bool signedIn() const override { return signed_; }
    std::function<bool()> required;
    bool updateRequired() const override { return required && required(); }
    bool profileIncomplete() const override { return incomplete; }
    bool hasWorkspace() const override { return workspace; }
    bool userDataIncomplete() const override { return incomplete; }
    bool hasCurrentOrganisation() const override { return workspace; }
    splash::ProfileIdentity identity() const override { return {}; }
};

// The root view over a start-up whose services are ready at once.
struct StartRig
{
    StartRig(bool signedIn, bool incomplete, bool workspace)
    {
        world.signed_ = signedIn, world.incomplete = incomplete, world.workspace = workspace;
    }

    // The root view copies its dependencies, so they are complete before it is made.
    splash::SplashCubit::Dependencies makeDependencies()
    {
        registry.add(app::ServicePriority::core, "DatabaseService", [this] { return &db; })
            .add(app::ServicePriority::userRelated, "UserService", [this] { return &user; });
        world.registry = &registry;
        splash::SplashCubit::Dependencies d;
        d.registry = &registry;
        d.user = [this]() -> std::optional<app::AuthUser> {
            return world.signed_ ? std::optional<app::AuthUser>(app::AuthUser{"u1", "a@b.c"}) : std::nullopt;
        };
        d.profile = &world;
        return d;
    }

    //! Loads the root view and shows it; null when it did not load.
    //! \a updates, when given, is what the update views read ("appUpdate").
    QQuickWindow* show(QObject* updates = nullptr)
    {
        QQuickWindow* window = load(updates);
        if (!window)
            return nullptr;
        window->resize(1280, 800);
        window->show();
        return spinUntil([&] { return window->isExposed(); }) ? window : nullptr;
    }

    //! Loads the root view without showing it; null when it did not load.
    QQuickWindow* load(QObject* updates = nullptr)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide<ui::Snackbars>(engine, &bars);
        ui::QmlProgramObjects::provide<app::ShellHost>(engine, &shells);
        if (updates)
            engine.rootContext()->setContextProperty(QStringLiteral("appUpdate"), updates);
        engine.rootContext()->setContextProperty(QStringLiteral("appRouter"), &router);
        engine.rootContext()->setContextProperty(QStringLiteral("appStartup"), &rootView);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/Main.qml")));
        if (engine.rootObjects().isEmpty())
            return nullptr;
        return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    }

    Ready db{"DatabaseService"}, user{"UserService"};
    app::ServiceRegistry registry;
    World world;
    app::RouteGuard guard{world};
    app::Router router{guard};
    app::AppLifecycle lifecycle{{}};
    splash::SplashCubit::Dependencies deps = makeDependencies();
    app::RootView rootView{router, deps, lifecycle};
    //! The window's message bars and its shells' host, with no ports.
    ui::Snackbars bars{nullptr};
    app::ShellHost shells;
    QQmlApplicationEngine engine;
};

} // namespace pellum::test
