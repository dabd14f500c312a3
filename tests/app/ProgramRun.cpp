/*
 * Runs the program inside a test process and lets test code reach its services. runProgram builds
 * the engine and the Program, points running() at it for the length of the run and hands the
 * window to the caller's steps; the accessors go through that pointer. The chat wiring, the
 * database service and the chat hosts are also kept in statics, so they can be reached after the
 * run. runChild starts this executable again with a home folder of its own, and the newUser
 * functions drive the sign-up screens by object name.
 */
#include "tests/app/ProgramRun.h"

#include "app/bindings/ChatScreenHosts.h"
#include "app/router/Router.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/FillWiring.h"
#include "app/startup/ReferenceWiring.h"
#include "app/startup/Program.h"
#include "services/contact/service/ContactService.h"
#include "core/errors/Errors.h"
#include "core/themes/FontLoader.h"
#include "core/themes/Theme.h"
#include "core/ui/BuddyItem.h"
#include "core/ui/QmlProgramObjects.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace pellum::test::walkthrough {

std::unique_ptr<QApplication> programApplication(int& argc, char* argv[])
{
    // Qt keeps a reference to argc, so the caller's variable must outlive the returned
    // application.
    auto app = std::make_unique<QApplication>(argc, argv);
    reportCrashes();
    // Both names are part of the AppDataLocation path from which programDatabaseRows builds the
    // database's file name.
    QApplication::setApplicationName(QStringLiteral("Pellum"));
    QApplication::setOrganizationName(QStringLiteral("Pellum"));
    return app;
}

namespace {

// Hands out the pointer itself by reference, so that runProgram can set it and `Ended` can clear
// it; null means no run.
app::Program*& running()
{
    static app::Program* s_program = nullptr;
    return s_program;
}

//! The chat wiring of the last program run: the root keeps it until the process exits, so
//! what the QML engine tears down after the program still reaches it.
app::ChatWiring*& lastChats()
{
    static app::ChatWiring* s_chats = nullptr;
    return s_chats;
}

//! The database service of the last program run, which the root keeps until the process
//! exits: a walkthrough reads the rows a run left after it has ended.
database::DatabaseService*& lastDatabase()
{
    static database::DatabaseService* s_database = nullptr;
    return s_database;
}

//! The chat screens' hosts of the last program run, which stay until the process exits.
app::ChatScreenHosts& lastHosts()
{
    static app::ChatScreenHosts s_hosts;
    return s_hosts;
}

} // namespace

app::ChatWiring& programChats()
{
    if (running())
        return running()->root().chat();
    // Reached while the QML engine is torn down and after the run, when running() is already null.
    if (lastChats())
        return *lastChats();
    throw StateError("no program is running");
}

database::DatabaseService& programDatabase()
{
    if (running())
        return running()->root().database();
    if (lastDatabase())
        return *lastDatabase();
    throw StateError("no program has run");
}

// From here to programSignedInUser the accessors have no fallback on the last run: once it has
// ended they throw.
corelink::NativeCore& programNativeCore()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().nativeCore();
}

const files::MediaCalls& programMediaLibrary()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().mediaLibrary();
}

collection::CollectionService& programCollections()
{
    if (!running())
        throw StateError("no program is running");
    // Asked of the wiring at each call: a reference kept over a sign-out would be to the replaced
    // service.
    return running()->root().collectionWiring().service();
}

app::FillWiring& programFillWiring()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().fills();
}

organisation::OrganisationService& programWorkspaces()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().accounts().workspaces();
}

contact::ContactService& programContacts()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().contacts();
}

reference::UnitsService& programUnits()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().collectionWiring().reference().units();
}

reference::CurrencyService& programCurrencies()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().collectionWiring().reference().currencies();
}

reference::SubscriptionService& programSubscriptions()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().collectionWiring().reference().subscriptions();
}

supabase::SupabaseService& programBackend()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().backend();
}

std::optional<QString> programSignedInUser()
{
    if (!running())
        throw StateError("no program is running");
    return running()->root().accounts().signedInUserId();
}

const app::ChatScreenHosts& programChatHosts()
{
    if (running())
        return running()->chatHosts();
    if (!lastHosts().setup)
        throw StateError("no program has run");
    return lastHosts();
}

QStringList programDatabaseRows(const QString& sql)
{
    // Follows this process's environment: on Linux, in a child that runChild gave the home /tmp/h,
    // the path is /tmp/h/data/Pellum/Pellum/app.sqlite.
    const QString database = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/app.sqlite");
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), database, sql});
    // False too when sqlite3 could not be started. kill() only sends the signal, so the second
    // wait lets the process end before `shell` is destroyed.
    if (!shell.waitForFinished(60000)) {
        shell.kill();
        shell.waitForFinished();
        std::printf("walkthrough: the sqlite3 shell did not end\n");
        return {};
    }
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return {};
    // Two rows printed as "a|1" and "b|2" give two entries; a row that prints as an empty line,
    // such as a single NULL column, is left out.
    return QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

chat::ChatService& programChat()
{
    return programChats().service();
}

chat::ChatRepository& programChatRepository()
{
    return programChats().repository();
}

int runProgram(const QString& base, const QString& home,
               const std::function<bool(QQuickWindow* window, app::Program& program)>& steps)
{
    themes::FontLoader::loadApplicationFonts();
    // Declared before the engine, which is destroyed first and so never holds a dead theme.
    themes::Theme theme;
    theme.setAnimated(false);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ui::QmlProgramObjects::provide(engine, &theme);
    app::CompositionRoot::Overrides overrides;
    overrides.secretStore = std::make_shared<SessionFile>(home + QStringLiteral("/session.json"));
    overrides.backendUrl = base.toStdString();
    // Ended outlives the program: what the program's objects do while it is torn down
    // (a composer saving its draft) still reaches its chat engine.
    struct Ended
    {
        // Locals die in reverse order: `program` goes first with running() still set, then this
        // clears it, then the engine goes, while programChats answers from lastChats.
        ~Ended() { running() = nullptr; }
    } ended;
    app::Program program(engine, std::move(overrides));
    running() = &program;
    lastChats() = &program.root().chat();
    lastDatabase() = &program.root().database();
    // A copy, since `program` itself ends with this function.
    lastHosts() = program.chatHosts();
    QQuickWindow* window = nullptr;
    // Only the start is guarded: an exception from `steps` passes on to the caller of runProgram.
    try {
        window = qobject_cast<QQuickWindow*>(program.start());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "walkthrough: the program did not start: %s\n", e.what());
        return 1;
    }
    if (!window)
        return fail("the program has no window"), 1;
    // The mascots hold still, as for a user who asks for less motion: like the theme's
    // fades, their moves would keep the window drawing through every wait for it to be
    // still, and the shots would catch them anywhere in a move.
    if (auto* motion = ui::QmlProgramObjects::provided<ui::MotionPreference>(&engine))
        motion->setReduceMotion(true);
    window->resize(1280, 800);
    const bool ok = steps(window, program);
    // Runs after failed steps too, before the program is torn down.
    idle(window);
    return ok ? 0 : 1;
}

bool runChild(const QStringList& args, const QString& home, const QProcessEnvironment& extra, int limitMs, bool killed)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // One machine: the same data, settings and cache folders for every run, and a British
    // locale, so the country the profile starts with is known.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_GB.UTF-8"));
    // Inserted last, so a key in `extra` wins: an LC_ALL there replaces en_GB.UTF-8.
    env.insert(extra);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), args);
    // Blocks without turning this thread's event loop, so nothing the child needs may be served
    // from that loop. False also when the child did not start.
    if (!child.waitForFinished(limitMs)) {
        child.kill();
        return fail("a run of the program did not end");
    }
    // On Unix, death by any signal is a CrashExit; a normal exit, even with code 0, is a failure
    // here.
    if (killed)
        return child.exitStatus() == QProcess::CrashExit;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

bool newUserWithProfile(QQuickWindow* window, const QString& base, const QString& email, const QString& fullName,
                        const QString& username)
{
    if (!signInWithCode(window, base, email))
        return false;
    if (!appears(window, QStringLiteral("completeProfilePage")))
        return fail("a new user did not reach the profile screen");
    // typeText gets the window and not the field, so the field needs the focus first.
    QMetaObject::invokeMethod(find(window, QStringLiteral("fullNameField")), "forceFieldFocus");
    typeText(window, fullName);
    // The username "ada" gives the object name "suggestion_ada"; a name that is not among the
    // suggestions shown ends the wait below in failure.
    const QString suggestion = QStringLiteral("suggestion_") + username;
    if (!appears(window, suggestion))
        return fail("no username suggestions from the backend");
    QMetaObject::invokeMethod(find(window, suggestion), "choose");
    QMetaObject::invokeMethod(find(window, QStringLiteral("profileContinue")), "press");
    // Returns right after the press, without waiting for the save; the caller has to wait for the
    // next screen, as newUserToChatHome does.
    return true;
}

bool newUserToChatHome(QQuickWindow* window, app::Program& program, const QString& base, const QString& email,
                       const QString& fullName, const QString& username)
{
    if (!newUserWithProfile(window, base, email, fullName, username))
        return false;
    if (!appears(window, QStringLiteral("createOrganizationPage")))
        return fail("the saved profile did not lead to the workspace screen");
    QQuickItem* name = find(window, QStringLiteral("workspaceNameField"));
    // The page can be there before its suggested name is, so Continue is pressed only once the
    // field has text.
    if (!spin([&] { return !name->property("text").toString().isEmpty(); }))
        return fail("no suggested workspace name");
    QMetaObject::invokeMethod(find(window, QStringLiteral("workspaceContinue")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the created workspace did not lead to the chat home");
    return true;
}

} // namespace pellum::test::walkthrough
