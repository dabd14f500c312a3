#pragma once

#include "app/startup/CompositionRoot.h"

#include <QtCore/QUrl>

#include <memory>

class QQmlApplicationEngine;
class QWindow;

namespace pellum::ui {
class Snackbars;
} // namespace pellum::ui

namespace pellum::app {

class AppLifecycle;
struct ChatScreenHosts;
class RootView;
class Router;
class ShellHost;

//! \brief The running program: the services, routing, start-up sequence, the window and
//! what binds them, wired the one way the program runs. The process's entry point makes
//! one; the end-to-end walkthroughs make one to drive the real window.
class Program
{
public:
    //! Builds the services; nothing starts until `start`. \a engine loads the window and
    //! must outlive the program.
    explicit Program(QQmlApplicationEngine& engine, CompositionRoot::Overrides overrides = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    //! Starts the native core, loads the window and starts the essential services, running
    //! the event loop meanwhile. Throws when any of them fails; gives the window.
    QWindow* start();
    //! Navigates to a "pellum:" link.
    void openLink(const QUrl& link);

    Router& router();
    CompositionRoot& root();
    //! The chat screens' hosts of the window.
    const ChatScreenHosts& chatHosts() const;
    //! The window's message bars.
    ui::Snackbars& snackbars();
    //! What the window's shells run on.
    ShellHost& shell();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace pellum::app
