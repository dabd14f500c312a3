#pragma once

#include "core/async/Future.h"
#include "features/onboarding/OnboardingPorts.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::onboarding {

//! \brief The log-out of the onboarding frame, after the user confirmed it: reports it,
//! signs out and says whether the frame should go to sign-in.
class LogoutAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit LogoutAction(QObject* parent = nullptr);
    LogoutAction(OnboardingEnvironment environment, QObject* parent = nullptr);
    ~LogoutAction() override;

    bool running() const { return m_running; }
    //! Does nothing while a log-out runs.
    Q_INVOKABLE void start();
    Future<void> run();

signals:
    void runningChanged();
    //! The user is signed out; the frame replaces the navigation with sign-in.
    void signedOut();

private:
    OnboardingEnvironment m_env;
    bool m_running = false;
};

} // namespace pellum::onboarding
