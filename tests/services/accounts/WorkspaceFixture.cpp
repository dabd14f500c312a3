#include "tests/services/accounts/WorkspaceFixture.h"


#include <QtCore/QDir>
#include <QtCore/QUuid>
#include <QtGui/QImage>

namespace pellum::test {

using organisation::Organisation;

void WorkspaceTest::SetUp()
{
    AccountsTest::SetUp();
    ASSERT_TRUE(m_files.isValid());
    organisation::OrganisationServiceDependencies& d = m_dependencies;
    d.appService = []() -> lifecycle::Initializer* { return nullptr; };
    d.storedCurrent = [this] { return m_currentOrganisation; };
    d.storeCurrent = [this](std::optional<QString> uid) {
        m_stored.push_back(uid);
        m_currentOrganisation = uid;
        return Future<void>::ready();
    };
    d.flush = [this](QString uid) {
        m_flushed.push_back(uid);
        return Future<void>::ready();
    };
    d.flushConfirming = [this](QString uid, std::function<Future<bool>(int)> confirm) {
        m_flushed.push_back(uid);
        if (m_unsent == 0 || !confirm)
            return Future<bool>::ready(true);
        return confirm(m_unsent);
    };
    d.resetDataServices = [this] {
        ++m_resets;
        return Future<void>::ready();
    };
    d.tellAnalytics = [this](const Organisation& o) { m_analytics.push_back(o.uid); };
    d.forgetAiNotes = [this] { m_notes.clear(); };
    d.accounts = accountsEnvironment();
    d.logoFiles = std::make_shared<organisation::LogoFiles>(accountsEnvironment().backend, m_files.path(),
                                                            m_files.filePath(QStringLiteral("tmp")));
}

void WorkspaceTest::TearDown()
{
    // A start with local workspaces leaves a pull running; it must end before the
    // database and the backend client go away. A new pull waits for it. Whatever it
    // fetches calls the plain callbacks the test registered: those must not refer to
    // the test body's locals, which are gone by now.
    if (service().isInitialized()) {
        try {
            await(service().sync());
        } catch (...) {
        }
    }
    settle();
    if (m_users.exists())
        m_users.get().reset();
    service().reset();
    settle();
    AccountsTest::TearDown();
}

void WorkspaceTest::seedMemberOrganisation(int memberId, const std::string& uid, const std::string& createdAt)
{
    seedOrganisation(uid, createdAt);
    seedMember(memberId, m_userId, uid, createdAt);
}

void WorkspaceTest::preloadLocal()
{
    // The fixture's own repository, without the service's reload hook; every service
    // operation reloads after its pull anyway.
    auto& repository = organisationRepository();
    await(repository.initialize());
    await(repository.syncOrganisations());
    await(repository.syncInvites());
}

std::vector<QString> WorkspaceTest::visibleUids()
{
    std::vector<QString> out;
    for (const Organisation& o : service().organisations())
        out.push_back(o.uid);
    return out;
}

QString WorkspaceTest::writeImage(const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = QDir(m_files.path())
                             .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.')
                                       + QString::fromLatin1(format).toLower());
    EXPECT_TRUE(image.save(path, format));
    return path;
}

} // namespace pellum::test
