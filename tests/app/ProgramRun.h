#pragma once

// One run of the real program inside a walkthrough, and the child processes that stand
// for separate runs of it on one machine.
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>

class QQuickWindow;

namespace pellum::app {
struct ChatScreenHosts;
class ChatWiring;
class FillWiring;
class Program;
} // namespace pellum::app
namespace pellum::files {
class MediaCalls;
} // namespace pellum::files
namespace pellum::chat {
class ChatRepository;
class ChatService;
} // namespace pellum::chat
namespace pellum::contact {
class ContactService;
} // namespace pellum::contact
namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink
namespace pellum::database {
class DatabaseService;
} // namespace pellum::database
namespace pellum::reference {
class CurrencyService;
class SubscriptionService;
class UnitsService;
} // namespace pellum::reference
namespace pellum::collection {
class CollectionService;
} // namespace pellum::collection
namespace pellum::organisation {
class OrganisationService;
} // namespace pellum::organisation
namespace pellum::supabase {
class SupabaseService;
} // namespace pellum::supabase

namespace pellum::test::walkthrough {

//! The application object of a walkthrough that runs the program: the program's own kind
//! and names, and a crash report that names the last screenshot.
std::unique_ptr<QApplication> programApplication(int& argc, char* argv[]);

//! Starts the program in this process against the backend stand-in at \a base, with its
//! session kept in \a home, and runs \a steps on its 1280 x 800 window; 0 when they
//! passed, 1 otherwise.
int runProgram(const QString& base, const QString& home,
               const std::function<bool(QQuickWindow* window, app::Program& program)>& steps);

//! The chat engine of the program `runProgram` runs; StateError outside a run.
app::ChatWiring& programChats();
//! Its current chat service and chat repository (a sign-out replaces them).
chat::ChatService& programChat();
chat::ChatRepository& programChatRepository();
//! The database service of the program `runProgram` runs (or ran last); StateError before
//! any run.
database::DatabaseService& programDatabase();
//! The native core of the program `runProgram` runs; StateError outside a run.
corelink::NativeCore& programNativeCore();
//! The media library's calls of the program `runProgram` runs; StateError outside a run.
const files::MediaCalls& programMediaLibrary();
//! The current collection service of the program `runProgram` runs (a sign-out replaces
//! it); StateError outside a run.
collection::CollectionService& programCollections();
//! The fills of the program `runProgram` runs: its fill queue, fill offer and autopilot
//! settings; StateError outside a run.
app::FillWiring& programFillWiring();
//! The current workspace service of the program `runProgram` runs (a sign-out replaces
//! it); StateError outside a run.
organisation::OrganisationService& programWorkspaces();
//! The contact book of the program `runProgram` runs; StateError outside a run.
contact::ContactService& programContacts();
//! The unit and currency catalogues of the program `runProgram` runs; StateError outside a run.
reference::UnitsService& programUnits();
reference::CurrencyService& programCurrencies();
//! The plans and workspace subscriptions of the program `runProgram` runs; StateError
//! outside a run.
reference::SubscriptionService& programSubscriptions();
//! The backend client holder of the program `runProgram` runs; StateError outside a run.
supabase::SupabaseService& programBackend();
//! The user id of the signed-in user of the program `runProgram` runs, none while nobody is
//! signed in; StateError outside a run.
std::optional<QString> programSignedInUser();
//! The chat screens' hosts of the program `runProgram` runs (or ran last); StateError before
//! any run.
const app::ChatScreenHosts& programChatHosts();
//! One line per row of \a sql on the program's app.sqlite, read with the sqlite3 shell (a
//! reader of its own beside the program's connections); empty when the shell failed.
QStringList programDatabaseRows(const QString& sql);

//! Runs this executable again with \a args as one run of the program on a machine whose
//! home, data, settings and cache folders are in \a home, in a British locale, with
//! \a extra added to the environment. True when it ended well within \a limitMs, or, when
//! \a killed, when it was killed by a signal within it (a run that ends itself with SIGKILL).
bool runChild(const QStringList& args, const QString& home, const QProcessEnvironment& extra = {},
              int limitMs = 120000, bool killed = false);

//! A new user signs in with a code and saves a profile: \a fullName, the suggested
//! username \a username. What follows the profile is the caller's.
bool newUserWithProfile(QQuickWindow* window, const QString& base, const QString& email, const QString& fullName,
                        const QString& username);

//! A new user signs in with a code, takes the suggested username \a username for
//! \a fullName and the suggested first workspace, and lands on the chat home.
bool newUserToChatHome(QQuickWindow* window, app::Program& program, const QString& base, const QString& email,
                       const QString& fullName, const QString& username);

} // namespace pellum::test::walkthrough
