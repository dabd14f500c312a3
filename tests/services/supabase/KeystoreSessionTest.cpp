// The backend session on a desktop whose Secret Service answers but has no "login"
// collection: gnome-keyring-daemon with an empty keyring folder on a private bus that can
// start nothing (no prompt to make one). Each run of the program is a child process of
// this test, as a real restart is: its own connection to the bus, its own secret store.
#include "services/supabase/FallbackSecretStore.h"
#include "services/supabase/HttpClient.h"
#include "services/supabase/KeychainSecretStore.h"
#include "services/supabase/SupabaseClient.h"
#include "tests/services/supabase/BackendFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateBus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace pellum::test {
namespace {

using namespace supabase;

// Set by the parent test to "signin" or "restart". It tells OneRun that it is a child process and
// which half of the story to play.
const char kRunVariable[] = "PELLUM_TEST_KEYSTORE_RUN";
// The otp request in OneRun spells this address out again with the @ percent-encoded, so the two
// must be changed together.
const char kEmail[] = "kim.keys@example.com";

// A variable that is not set gives an empty string, which the run tests take as "not started by
// the parent test".
QString runSetting(const char* name)
{
    return qEnvironmentVariable(name);
}

// Builds a new keychain store and a new fallback store for the process. The restart run looks at
// currentSession() as soon as this returns, so a stored session has to be restored by the time the
// client is created.
std::shared_ptr<SupabaseClient> clientOverKeystore(const std::string& url, const QString& file)
{
    auto store = std::make_shared<FallbackSecretStore>(std::make_shared<KeychainSecretStore>(QStringLiteral("Pellum test")),
                                                       file);
    return await(SupabaseClient::create({url, "", store, "supabase.session"}), std::chrono::seconds(20));
}

// One run of the program, started by the test below; skipped when run on its own.
TEST(KeystoreSessionRun, OneRun)
{
    const QString run = runSetting(kRunVariable);
    if (run.isEmpty())
        GTEST_SKIP() << "a run of the keystore session test, started by it";
    // Made before the client, because the store may already log while the client is being created.
    LogCapture log;
    const std::string url = runSetting("PELLUM_TEST_BACKEND_URL").toStdString();
    const QString file = runSetting("PELLUM_TEST_SECRET_FILE");
    auto client = clientOverKeystore(url, file);
    if (run == QLatin1String("signin")) {
        // The first run must begin signed out, or the sign-in below would prove nothing about
        // storing a new session.
        ASSERT_FALSE(client->auth().currentSession());
        await(client->auth().signInWithOtp(kEmail));
        HttpClient http;
        HttpRequest request;
        request.url = QUrl(QString::fromStdString(url + "/__test/otp?email=kim.keys%40example.com"));
        // The one-time code is fetched from the test backend, which answers with JSON such as
        // {"code": "..."}, in place of reading a mail.
        const HttpResponse response = await(http.send(request));
        ASSERT_EQ(response.status, 200);
        const std::string code = nlohmann::json::parse(response.body.toStdString())["code"].get<std::string>();
        const auto verified = await(client->auth().verifyOtp(kEmail, code));
        ASSERT_TRUE(verified.session.has_value());
        // The log is examined next, so work still pending after the sign-in gets a chance to
        // finish and to log first.
        settle();
        const QStringList lines = log.lines();
        EXPECT_EQ(lines.filter(QStringLiteral("session not stored")).size(), 0) << lines.join('\n').toStdString();
        EXPECT_EQ(log.count(QStringLiteral("SECRET STORE: the system keystore cannot store secrets (Keystore: "
                                           "Object does not exist at path \u201c/org/freedesktop/secrets/collection/"
                                           "login\u201d); secrets are kept in ")
                            + file),
                  1)
            << lines.join('\n').toStdString();
    } else {
        ASSERT_TRUE(client->auth().currentSession()) << "the restart asks to sign in again";
        EXPECT_EQ(client->auth().currentSession()->user.email, std::optional<std::string>(kEmail));
    }
}

//! gnome-keyring-daemon's Secret Service on \a bus, with its keyrings under \a home.
class KeyringDaemon
{
public:
    // Returns true only once the Secret Service can be reached on the bus. It gives false if the
    // program is not installed, does not start within 5 seconds, or does not register its name
    // within 10 seconds.
    bool start(const QString& busAddress, const QString& home)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (program.isEmpty())
            return false;
        QDir().mkpath(home + QStringLiteral("/data"));
        QDir().mkpath(home + QStringLiteral("/run"));
        ::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), S_IRWXU);
        // A copy of the environment is changed, so the test process keeps its own bus and home
        // folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // In the foreground the daemon does not detach, so m_process stays the daemon itself and
        // the destructor can stop it.
        m_process.start(program, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets")});
        if (!m_process.waitForStarted(5000))
            return false;
        // A started process may not have claimed its bus name yet, so the name is polled over a
        // separate connection. The lambda checks isConnected() first, since interface() is of use
        // only on an open connection.
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("keyring-probe"));
        const bool up = spinUntil(
            [&] { return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
            std::chrono::seconds(10));
        return up;
    }
    // Gives the daemon up to 3 seconds to end before m_process is destroyed. The connection is
    // closed by the name it was opened under in start(); Qt keeps such names for the whole
    // process, so both places must use the same one.
    ~KeyringDaemon()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
        QDBusConnection::disconnectFromBus(QStringLiteral("keyring-probe"));
    }

private:
    QProcess m_process;
};

TEST_F(BackendFixture, ASessionSurvivesARestartWhenTheSecretServiceHasNoLoginCollection)
{
    // Declared before the daemon, so that the daemon is destroyed first and stops while its bus
    // still exists.
    PrivateBus bus;
    ASSERT_TRUE(bus.start(true)) << "no dbus-daemon (scripts/setup.sh installs dbus)";
    KeyringDaemon keyring;
    ASSERT_TRUE(keyring.start(bus.address, m_dir.filePath(QStringLiteral("keyring"))))
        << "no Secret Service from gnome-keyring-daemon (scripts/setup.sh installs gnome-keyring)";

    // Both runs get this folder as their home, so what the first one leaves on disk is there for
    // the second, like on one machine.
    const QString machine = m_dir.filePath(QStringLiteral("machine"));
    const QString file = machine + QStringLiteral("/data/secrets/secrets.json");
    // Starts this same test executable again with a filter that picks OneRun, and returns true
    // only if the child ended by itself within 60 seconds with exit code 0.
    const auto runProgram = [&](const QString& run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this variable the child would skip its test, and a skipped test also ends with
        // exit code 0.
        env.insert(QString::fromLatin1(kRunVariable), run);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        env.insert(QStringLiteral("HOME"), machine);
        env.insert(QStringLiteral("XDG_DATA_HOME"), machine + QStringLiteral("/data"));
        env.insert(QStringLiteral("PELLUM_TEST_BACKEND_URL"), QString::fromStdString(m_server->url()));
        env.insert(QStringLiteral("PELLUM_TEST_SECRET_FILE"), file);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KeystoreSessionRun.OneRun")});
        // The event loop keeps serving the backend while the run waits on it.
        const bool ended = spinUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
        if (!ended)
            child.kill();
        // The exit code has a meaning only after a normal exit, so the exit status is tested
        // before it.
        return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    };

    ASSERT_TRUE(runProgram(QStringLiteral("signin")));
    // Checked between the runs, so a session that never reached the file is reported here and not
    // as a puzzling failure of the restart.
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << "the session went to no file";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(runProgram(QStringLiteral("restart")));
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace {

// Does two jobs: being set marks the process as a child run, and its value is the path of the
// secret file.
const char kAbsentRunVariable[] = "PELLUM_TEST_NO_KEYSTORE_RUN";

// The run of the test below on a bus where no keystore answers; skipped when run on its own.
TEST(NoKeystoreRun, OneRun)
{
    const QString file = runSetting(kAbsentRunVariable);
    if (file.isEmpty())
        GTEST_SKIP() << "a run of the no-keystore test, started by it";
    auto keystore = std::make_shared<KeychainSecretStore>(QStringLiteral("Pellum test"));
    Future<std::optional<std::string>> read = keystore->read("supabase.session");
    // The bus is asked on a worker thread; the answer comes back on this one.
    QThread* answeredOn = nullptr;
    // Registered before the event loop gets a turn, so the callback sees the completion itself and
    // records the thread it runs on.
    read.onComplete([&answeredOn] { answeredOn = QThread::currentThread(); });
    // The call must return before the bus has answered; a read that blocked until the answer would
    // be ready here already.
    EXPECT_FALSE(read.isReady());
    ASSERT_TRUE(spinUntil([&] { return read.isReady(); }, std::chrono::seconds(20)));
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
    ASSERT_TRUE(read.hasError());
    bool unavailable = false, cannotStore = false;
    // KeystoreCannotStore is caught first, so that it is told apart even if it is a kind of
    // KeystoreUnavailable. Any other type leaves both flags false and fails the check below.
    try {
        std::rethrow_exception(read.error());
    } catch (const KeystoreCannotStore&) {
        cannotStore = true;
    } catch (const KeystoreUnavailable&) {
        unavailable = true;
    } catch (...) {
    }
    EXPECT_TRUE(unavailable && !cannotStore) << "no keystore is a keystore that is not there";

    // The program's store keeps the secret in its file then, and finds it there again.
    {
        FallbackSecretStore store(keystore, file);
        await(store.write("supabase.session", "token"), std::chrono::seconds(20));
        EXPECT_EQ(store.fallbackFile(), std::optional<QString>(file));
    }
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A new store over the same keystore, which still holds nothing, so the token can only come
    // from the file.
    FallbackSecretStore restarted(keystore, file);
    EXPECT_EQ(await(restarted.read("supabase.session"), std::chrono::seconds(20)), std::optional<std::string>("token"));
}

TEST(NoKeystore, ADesktopWithoutAKeystoreKeepsTheSessionInThePrivateFile)
{
    // No keyring daemon is started on this bus, unlike in the session test, so nothing there
    // answers for secrets.
    PrivateBus bus;
    ASSERT_TRUE(bus.start(true)) << "no dbus-daemon (scripts/setup.sh installs dbus)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The secrets folder inside the temporary one does not exist yet; the store in the child has
    // to make it.
    env.insert(QString::fromLatin1(kAbsentRunVariable), dir.filePath(QStringLiteral("secrets/secrets.json")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    env.insert(QStringLiteral("HOME"), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NoKeystoreRun.OneRun")});
    const bool ended = spinUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    if (!ended)
        child.kill();
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0);
}

} // namespace
} // namespace pellum::test
