#pragma once

#include "core/async/Clock.h"
#include "services/collection/models/Collection.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QQuickWindow;

namespace pellum::app {
class Program;
} // namespace pellum::app

namespace pellum::test::walkthrough {

//! A request to the homeserver stand-in at \a base; the decoded answer, or an empty
//! object when it failed.
QJsonObject homeserver(const QString& base, const QByteArray& method, const QString& path,
                       const QJsonObject& body = {}, const QString& token = {});

//! The homeserver stand-in on a port it picks, in memory, with its test endpoints.
class StandInHomeserver
{
public:
    StandInHomeserver();
    ~StandInHomeserver();
    StandInHomeserver(const StandInHomeserver&) = delete;
    StandInHomeserver& operator=(const StandInHomeserver&) = delete;
    QString url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

//! Whether the chat service has signed in to the homeserver and its sync is connected.
bool chatConnected();

//! A room \a name that the stand-in's account "carol" makes with the program's user in it,
//! opened by her message \a body; its id once the program's chat holds the room, else empty
//! (and says why).
QString roomFromCarol(const QString& hs, const QString& name, const QString& body);

//! Links the chat service's user to the bridge stand-in's simulated phone (described by
//! \a phone, with the bridge's \a settings): a QR login started and scanned.
bool linkSimulatedPhone(const QString& hs, const QJsonObject& phone = {}, const QJsonObject& settings = {});

//! The backend stand-in seeds the collection \a uid, named \a name, with \a records
//! records in the signed-in user's current workspace, and waits until this device holds it;
//! the collection, none (and says why) when either failed.
std::optional<collection::Collection> seedHeldCollection(const QString& base, const QString& uid, const QString& name,
                                                         int records);

//! \brief What a chat walkthrough's program runs against: the model, backend and
//! homeserver stand-ins (the backend's routing proxy in front of the model), a temporary
//! home and the screenshot folder (the walkthrough's first argument, else the working
//! folder).
class ChatStandIns
{
public:
    explicit ChatStandIns(const QStringList& args);

    //! Whether all of it started; says what did not.
    bool isUp() const;
    //! A child run of the program with \a args, then the backend's and the homeserver's
    //! addresses, the home and the screenshot folder, told the homeserver's address (and the
    //! model stand-in's, in PELLUM_WALKTHROUGH_MODEL_URL).
    //! \a extra is added to the child's environment.
    bool runChild(const QStringList& args, int limitMs, const QProcessEnvironment& extra = {}, bool killed = false) const;

    const QDir out;
    const QTemporaryDir home;
    StandInModel model;
    StandInBackend backend{model.url()};
    StandInHomeserver homeserver;
};

//! One run of the program in a chat walkthrough: the walk it takes (given the backend's
//! and the homeserver's addresses and the screenshot folder) and how long it may take.
struct ChatWalkRun
{
    using Walk = std::function<bool(QQuickWindow* window, app::Program& program, const QString& base,
                                    const QString& hs, const QDir& out)>;
    Walk walk;
    int limitMs;
    //! Runs on an X server of the walkthrough's own (OwnXDisplay) instead of the platform
    //! the walkthrough was started with.
    bool onOwnXDisplay = false;
    //! Ends itself with SIGKILL, as a program killed in the middle of its work.
    bool endsKilled = false;
    //! The program runs on a clock the walk can skip on (`walkClock`), so its waits on
    //! its own timers take no time.
    bool skippableClock = false;
    //! How far the program's wall clock runs ahead of the system's (utils::WallClockAhead),
    //! as after the backend's clock was moved on.
    std::chrono::seconds wallClockAhead{0};
};

//! The clock the program of this run of a chat walkthrough runs on; StateError when the
//! run was not given one (ChatWalkRun::skippableClock).
async::SkippableClock& walkClock();

//! The main function of a walkthrough over the chat stand-ins. Run by the test, it starts
//! the stand-ins and runs itself once per run, in order, until one fails; run as such a
//! child, it starts the program and takes that run's walk. 0 when every run passed.
//! \a prepare, when given, runs once before the first run with the machine's home folder
//! (to write what the program finds on the machine when it starts); false stops there.
int chatWalkthroughMain(int& argc, char* argv[], const std::vector<ChatWalkRun>& runs,
                        const std::function<bool(const QString& home)>& prepare = {});

} // namespace pellum::test::walkthrough
