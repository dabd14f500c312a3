#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "features/auth/AuthBackend.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace pellum::auth {

//! \brief State behind the two sign-in screens: asks for a code, checks it, and brings
//! up what the signed-in user needs. Each screen owns one; they share only the time of
//! the last successful code request.
class AuthController : public QObject, public QQmlParserStatus, public lifecycle::Initializer
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    enum Status { Initial, Loading, OtpSent, Authenticated, Error };
    Q_ENUM(Status)

    using Ports = AuthEnvironment;

    //! For QML: once QML has made it, before its `Component.onCompleted`, it takes the
    //! environment its engine was given (`ui::QmlProgramObjects::providePorts`); an engine
    //! given none leaves every hook unset.
    explicit AuthController(QObject* parent = nullptr);
    AuthController(AuthEnvironment environment, QObject* parent = nullptr);
    ~AuthController() override;

    Status status() const { return m_status; }
    QString email() const { return m_email; }
    QString errorMessage() const { return m_errorMessage; }
    bool loading() const { return m_status == Loading; }

    Future<void> signInWithEmail(QString email);
    Future<void> resendOtp(QString email);
    Future<void> verifyOtp(QString code, QString email);

    //! QML forms: the same operations, started without waiting.
    Q_INVOKABLE void start();
    Q_INVOKABLE void requestCode(const QString& email);
    Q_INVOKABLE void resendCode(const QString& email);
    Q_INVOKABLE void verifyCode(const QString& code, const QString& email);

    //! Trimmed and lower-cased, as every address is sent and kept.
    static QString normalizeEmail(const QString& email);
    //! The analytics kind of a sign-in failure (null: no failure object).
    static std::string signInErrorType(const std::exception_ptr& error);
    //! Forgets the process-wide time of the last code request (tests).
    static void resetLastCodeRequest();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;

private:
    //! Asks \a backend for a code and stamps when it went out, whether or not the screen that
    //! asked still lives; answers when the code before it went out.
    static Future<std::optional<async::Clock::Duration>> sendCode(std::shared_ptr<AuthBackend> backend,
                                                                  QString normalized, bool isResend);
    Future<void> requestCodeFor(QString email, bool isResend);
    Future<void> postSignIn(SignedInUser user);
    Future<void> resolveDeviceVerification();
    void setLoading();
    void setError(const QString& message);
    void trackFailure(const char* step, const std::exception_ptr& error, std::optional<bool> isResend);
    void track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties);

    AuthEnvironment m_env;
    bool m_envFromEngine = false;
    Status m_status = Initial;
    QString m_email;
    QString m_errorMessage;

    static inline std::optional<async::Clock::Duration> s_lastCodeRequestedAt;
};

} // namespace pellum::auth
