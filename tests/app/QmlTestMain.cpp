// Qt Quick Test runner for the application's QML modules.
#include "app/shell/ShellHost.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "features/auth/AuthController.h"
#include "tests/support/AccessibilityProbe.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include <deque>

// A static QML plugin is linked in and registered only when something refers to it; without its
// line here, importing the module would fail.
Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AppUpdatePlugin)

using pellum::Completer;
using pellum::Future;
using pellum::auth::SignedInUser;

//! The sign-in backend of the window tests: requests wait until the test answers them.
class FakeAuth : public QObject, public pellum::auth::AuthBackend
{
    Q_OBJECT
    Q_PROPERTY(int requests READ requests NOTIFY changed)
    Q_PROPERTY(int checks READ checks NOTIFY changed)
    Q_PROPERTY(QString lastEmail MEMBER m_lastEmail NOTIFY changed)

public:
    int requests() const { return m_requests; }
    int checks() const { return m_checks; }

    Future<void> requestCode(const std::string& email) override
    {
        ++m_requests;
        m_lastEmail = QString::fromStdString(email);
        // One completer per call, in order of arrival: after two requests the first answerRequest
        // settles the first.
        m_pendingRequests.push_back(std::make_shared<Completer<void>>());
        emit changed();
        return m_pendingRequests.back()->future();
    }
    // The code itself is ignored; answerCheck decides whether it was right.
    Future<std::optional<SignedInUser>> verifyCode(const std::string& email, const std::string&) override
    {
        ++m_checks;
        m_lastEmail = QString::fromStdString(email);
        m_pendingChecks.push_back(std::make_shared<Completer<std::optional<SignedInUser>>>());
        emit changed();
        return m_pendingChecks.back()->future();
    }
    // None even after an accepted check, whose user goes out through verifyCode's future alone.
    std::optional<SignedInUser> currentUser() const override { return std::nullopt; }

    Q_INVOKABLE void answerRequest(bool ok)
    {
        // Needs a waiting request, as front() on an empty deque is undefined. The local pointer
        // keeps the completer alive once it has left the queue.
        auto c = m_pendingRequests.front();
        m_pendingRequests.pop_front();
        if (ok)
            c->complete();
        else
            c->completeError(std::make_exception_ptr(pellum::BackendError("refused", 500, "unexpected_failure")));
    }
    Q_INVOKABLE void answerCheck(bool ok)
    {
        auto c = m_pendingChecks.front();
        m_pendingChecks.pop_front();
        // The address is that of the latest call of either kind, and the id is the same for every
        // user.
        if (ok)
            c->complete(SignedInUser{"u1", m_lastEmail.toStdString()});
        else
            c->completeError(std::make_exception_ptr(pellum::BackendError("bad code", 403, "otp_expired")));
    }
    Q_INVOKABLE void reset()
    {
        // Calls still waiting are dropped without an answer, and m_lastEmail keeps its value.
        m_requests = m_checks = 0;
        m_pendingRequests.clear();
        m_pendingChecks.clear();
        emit changed();
    }

signals:
    // Shared by the three properties, so one emit re-evaluates the bindings of all of them.
    void changed();

private:
    int m_requests = 0;
    int m_checks = 0;
    QString m_lastEmail;
    std::deque<std::shared_ptr<Completer<void>>> m_pendingRequests;
    std::deque<std::shared_ptr<Completer<std::optional<SignedInUser>>>> m_pendingChecks;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    // Quick Test finds this slot by its signature and calls it before test code loads in the
    // engine. Several engines can come by in one process, so the objects below are static and
    // shared, and FakeAuth keeps its counts between them until reset().
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        static std::shared_ptr<FakeAuth> s_auth = std::make_shared<FakeAuth>();
        pellum::auth::AuthEnvironment environment;
        environment.backend = s_auth;
        pellum::ui::QmlProgramObjects::providePorts<pellum::auth::AuthController>(*engine, environment);
        // The shared pointer owns the object, so the QML engine must not delete it too.
        QQmlEngine::setObjectOwnership(s_auth.get(), QQmlEngine::CppOwnership);
        qmlRegisterSingletonInstance("Pellum.Test", 1, 0, "FakeAuth", s_auth.get());
        // Unlike the shared objects, a probe is made for each engine that asks and belongs to it.
        qmlRegisterSingletonType<pellum::test::AccessibilityProbe>(
            "Pellum.Test", 1, 0, "AccessibilityProbe",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new pellum::test::AccessibilityProbe; });
        // The window's message bars and its shells' host, with no ports.
        static pellum::ui::Snackbars s_bars(nullptr);
        pellum::ui::QmlProgramObjects::provide<pellum::ui::Snackbars>(*engine, &s_bars);
        static pellum::app::ShellHost s_shells;
        pellum::ui::QmlProgramObjects::provide<pellum::app::ShellHost>(*engine, &s_shells);
    }
};

// Writes main(), which makes a Setup for Quick Test. The .moc include below is needed because
// Q_OBJECT classes are declared in this source.
QUICK_TEST_MAIN_WITH_SETUP(app_qml_tests, Setup)

#include "QmlTestMain.moc"
