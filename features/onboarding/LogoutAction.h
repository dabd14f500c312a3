#pragma once

#include "core/async/Future.h"
#include "core/async/PendingAnswer.h"
#include "features/onboarding/OnboardingPorts.h"

#include <QtCore/QObject>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::onboarding {

//! \brief The log-out of the onboarding frame, after the user confirmed it: reports it,
//! signs out and says whether the frame should go to sign-in.
class LogoutAction : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    //! While the log-out waits on the user: how many records and decisions of the
    //! workspace are still unsent after its send; 0 otherwise.
    Q_PROPERTY(int unsentCount READ unsentCount NOTIFY unsentChanged)

public:
    using Ports = OnboardingEnvironment;

    //! For QML: once QML has made it, before its `Component.onCompleted`, it takes the
    //! environment its engine was given (`provideOnboardingEnvironment`); an engine given
    //! none leaves every hook unset.
    explicit LogoutAction(QObject* parent = nullptr);
    LogoutAction(OnboardingEnvironment environment, QObject* parent = nullptr);
    ~LogoutAction() override;

    void classBegin() override {}
    void componentComplete() override;

    bool running() const { return m_running; }
    //! Does nothing while a log-out runs.
    Q_INVOKABLE void start();
    Future<void> run();

    int unsentCount() const { return m_unsent.count(); }
    //! The user's answer to the open question: \a leave logs out anyway, else the user
    //! stays signed in and the action can be started again.
    Q_INVOKABLE void answerUnsent(bool leave);

signals:
    void runningChanged();
    void unsentChanged();
    //! The user is signed out; the frame replaces the navigation with sign-in.
    void signedOut();

private:
    Future<bool> askUnsent(int unsent);

    OnboardingEnvironment m_env;
    bool m_envFromEngine = false;
    bool m_running = false;
    //! Answered "stay" when the action goes away first.
    async::CountedQuestion m_unsent;
};

} // namespace pellum::onboarding
