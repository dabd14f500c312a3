#include "tests/app/HomeserverStandIn.h"
#include "core/errors/Errors.h"
#include "core/utils/IsoTime.h"

#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatSync.h"
#include "services/collection/service/CollectionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace pellum::test::walkthrough {

// Blocks its caller until the answer is there, while `spin` keeps the event loop going that the
// reply needs to finish. A failed request and a reply that isn't a JSON object both give an empty
// object, so callers test for a field they expect.
QJsonObject homeserver(const QString& base, const QByteArray& method, const QString& path, const QJsonObject& body,
                       const QString& token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // An empty body is sent as no bytes at all, not as "{}".
    QNetworkReply* reply = network.sendCustomRequest(
        request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    spin([reply] { return reply->isFinished(); });
    const QJsonObject answer = reply->error() == QNetworkReply::NoError
                                   ? QJsonDocument::fromJson(reply->readAll()).object()
                                   : QJsonObject();
    // The answer is read out before this point because the reply belongs to `network`, which ends
    // with this function.
    reply->deleteLater();
    return answer;
}

StandInHomeserver::StandInHomeserver()
{
    // The address stays empty when the process didn't start; `ChatStandIns::isUp` relies on that.
    m_url = startStandIn(m_process, QStringLiteral(PELLUM_HOMESERVER_BIN),
                         {QStringLiteral("--memory"), QStringLiteral("--test-endpoints")});
}

StandInHomeserver::~StandInHomeserver()
{
    m_process.terminate();
    // Gives the process up to three seconds to end by itself; after that QProcess's destructor
    // kills it.
    m_process.waitForFinished(3000);
}

bool chatConnected()
{
    auto& chat = programChat();
    // The order matters: the sync is asked for its status only once the service is initialised.
    return chat.isInitialized() && chat.sync().status() == chat::ChatServiceStatus::connected;
}

QString roomFromCarol(const QString& hs, const QString& name, const QString& body)
{
    // The seeding takes the bare account name, so "@dave:localhost" is cut to "dave" below.
    const QString me = programChat().userId().value_or(QString());
    const QJsonObject seeded = homeserver(
        hs, "POST", QStringLiteral("/_test/rooms"),
        QJsonObject{{QStringLiteral("creator"), QStringLiteral("carol")},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("members"), QJsonArray{me.mid(1).section(QLatin1Char(':'), 0, 0)}},
                    {QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("sender"), QStringLiteral("carol")},
                                                                     {QStringLiteral("body"), body}}}}});
    const QString roomId = seeded.value(QStringLiteral("room_id")).toString();
    if (roomId.isEmpty())
        return fail("the homeserver stand-in made no room"), QString();
    // The room reaches the program through its own sync, so the query is repeated until it finds
    // one. The inner wait can end without an answer, which is why readiness and errors are checked
    // again before the result is read.
    const bool synced = spin([&] {
        auto found = programChat().queries().fetchRoom(roomId);
        spin([&] { return found.isReady(); });
        return found.isReady() && !found.hasError() && found.result().has_value();
    }, 60000);
    return synced ? roomId : (fail("the room did not sync"), QString());
}

bool linkSimulatedPhone(const QString& hs, const QJsonObject& phone, const QJsonObject& settings)
{
    const auto& repository = programChatRepository();
    const QString token = repository.accessToken().value_or(QString());
    const QString user = repository.userId().value_or(QString());
    if (!settings.isEmpty())
        homeserver(hs, "POST", QStringLiteral("/_test/bridge/settings"), settings);
    if (!phone.isEmpty())
        homeserver(hs, "POST", QStringLiteral("/_test/bridge/phone"), phone);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user_id"), user);
    // This request carries the user's access token, unlike the calls to the test endpoints.
    const QJsonObject step = homeserver(
        hs, "POST", QStringLiteral("/_matrix/whatsapp/v3/login/start/qr?") + query.toString(QUrl::FullyEncoded), {}, token);
    if (step.isEmpty())
        return fail("the bridge did not start a QR login");
    // The scan names the user, not the login just started; a non-empty "login_id" is the sign that
    // it worked.
    const QJsonObject scanned = homeserver(hs, "POST", QStringLiteral("/_test/bridge/scan"), {{QStringLiteral("user_id"), user}});
    if (scanned.value(QStringLiteral("login_id")).toString().isEmpty())
        return fail("the simulated phone did not scan the code");
    return true;
}

std::optional<collection::Collection> seedHeldCollection(const QString& base, const QString& uid, const QString& name,
                                                         int records)
{
    const std::optional<QString> me = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (!me || organisation.isEmpty())
        return fail("no signed-in user or workspace"), std::nullopt;
    const QJsonObject seeded = homeserver(base, "POST", QStringLiteral("/__test/seed_collection"),
                                          {{QStringLiteral("organisation"), organisation},
                                           {QStringLiteral("user"), *me},
                                           {QStringLiteral("uid"), uid},
                                           {QStringLiteral("name"), name},
                                           {QStringLiteral("records"), records},
                                           {QStringLiteral("files"), false},
                                           {QStringLiteral("chats"), false}});
    // The answer must repeat the uid asked for; a failed request gives an empty string here and so
    // ends in the same branch.
    if (seeded.value(QStringLiteral("collection")).toString() != uid)
        return fail("the backend stand-in did not seed the collection"), std::nullopt;
    auto& collections = programCollections();
    // Returns a copy, so the caller's collection doesn't depend on the service's list staying
    // unchanged.
    const auto held = [&]() -> std::optional<collection::Collection> {
        for (const collection::Collection& c : collections.types())
            if (c.uid() == uid)
                return c;
        return std::nullopt;
    };
    // A failed refresh ends this at once; after a successful one the list is still polled until
    // the collection shows up in it.
    if (!waitFor(collections.refreshCollections()) || !spin([&] { return held().has_value(); }, 30000))
        return fail("the seeded collection did not reach this device"), std::nullopt;
    return held();
}

namespace {

QDir screenshotFolder(const QStringList& args)
{
    // The first argument after the program's name is the folder; `mkpath` also creates missing
    // parents and accepts a folder that exists.
    QDir out(args.size() > 1 ? args[1] : QDir::currentPath());
    QDir().mkpath(out.path());
    return out;
}

} // namespace

// The other members start in the order of their declaration: `model` must stay ahead of `backend`,
// which is built with the model's address.
ChatStandIns::ChatStandIns(const QStringList& args)
    : out(screenshotFolder(args))
{
}

bool ChatStandIns::isUp() const
{
    if (!home.isValid())
        return fail("no temporary folder");
    if (model.url().isEmpty())
        return fail("the model stand-in did not start");
    if (!backend.isUp())
        return fail("the backend stand-in did not start");
    if (homeserver.url().isEmpty())
        return fail("the homeserver stand-in did not start");
    return true;
}

bool ChatStandIns::runChild(const QStringList& args, int limitMs, const QProcessEnvironment& extra, bool killed) const
{
    // Both addresses are inserted after copying `extra`, so they win over entries of the same name
    // in it.
    QProcessEnvironment homeserverSetting = extra;
    homeserverSetting.insert(QStringLiteral("PELLUM_HOMESERVER_URL"), homeserver.url());
    homeserverSetting.insert(QStringLiteral("PELLUM_WALKTHROUGH_MODEL_URL"), model.url());
    // `chatWalkthroughMain` reads these four by position, so a change of order or number must be
    // made there too.
    return walkthrough::runChild(args + QStringList{backend.url(), homeserver.url(), home.path(), out.path()},
                                 home.path(), homeserverSetting, limitMs, killed);
}

namespace {

std::optional<async::SkippableClock>& runClock()
{
    // Empty until a child run fills it; since a run has its own process, no clock carries over to
    // the next.
    static std::optional<async::SkippableClock> clock;
    return clock;
}

} // namespace

async::SkippableClock& walkClock()
{
    if (!runClock())
        throw StateError("This run of the walkthrough has no skippable clock");
    return *runClock();
}

int chatWalkthroughMain(int& argc, char* argv[], const std::vector<ChatWalkRun>& runs,
                        const std::function<bool(const QString& home)>& prepare)
{
    // The application object has to exist before `QCoreApplication::arguments` is called.
    const auto app = programApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Seven arguments are the program's name, "--run", the index and the four that
    // `ChatStandIns::runChild` appends.
    if (args.size() == 7 && args[1] == QLatin1String("--run")) {
        bool number = false;
        const int index = args[2].toInt(&number);
        // `toInt` gives 0 for text that is no number, which would pick the first run without the
        // `number` check.
        if (!number || index < 0 || index >= static_cast<int>(runs.size()))
            return fail("no such run of the walkthrough"), 1;
        const QString base = args[3];
        const QString hs = args[4];
        const QDir out(args[6]);
        const ChatWalkRun& run = runs[static_cast<std::size_t>(index)];
        if (run.skippableClock)
            runClock().emplace();
        // Declared outside the `if` so that the shift lasts until `runProgram` has returned.
        std::optional<utils::WallClockAhead> ahead;
        if (run.wallClockAhead.count() > 0)
            ahead.emplace(run.wallClockAhead);
        return runProgram(base, args[5], [&](QQuickWindow* window, app::Program& program) {
            return runs[static_cast<std::size_t>(index)].walk(window, program, base, hs, out);
        });
    }
    const ChatStandIns standIns(args);
    if (!standIns.isUp())
        return 1;
    if (prepare && !prepare(standIns.home.path()))
        return 1;
    // Started by the first run that needs it and shared by later ones: if runs 1 and 3 ask for it,
    // it starts before run 1 and is reused for run 3, while run 2 gets no extra environment.
    std::unique_ptr<OwnXDisplay> display;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].onOwnXDisplay && !display) {
            display = std::make_unique<OwnXDisplay>();
            if (!display->isUp())
                return 1;
        }
        const QProcessEnvironment extra = runs[i].onOwnXDisplay ? display->environment() : QProcessEnvironment();
        if (!standIns.runChild({QStringLiteral("--run"), QString::number(i)}, runs[i].limitMs, extra, runs[i].endsKilled))
            return 1;
    }
    return 0;
}

} // namespace pellum::test::walkthrough
