#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "features/onboarding/OnboardingPorts.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace pellum::onboarding {

//! \brief State behind the profile-completion screen: prefills from the profile row,
//! proposes free usernames while the user types, and saves the row.
class ProfileController : public QObject, public QQmlParserStatus, public lifecycle::Initializer
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString fullName READ fullName NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString country READ country NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool submitted READ submitted NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    //! Where the screen goes after a successful save.
    Q_PROPERTY(QString nextRoute READ nextRoute NOTIFY changed)

public:
    enum Status { Initial, Loading, Success, Error };
    Q_ENUM(Status)

    static constexpr std::chrono::milliseconds kSuggestionDelay{600};
    static constexpr std::chrono::milliseconds kSubmitPause{50};

    //! The failure texts of a save and their analytics kind.
    struct Failure
    {
        QString message;
        QString errorType;
    };
    static Failure classifyFailure(const std::exception_ptr& error);
    //! The first of row country, preferred country and detected country that the country
    //! list knows, trimmed and upper-cased; else empty.
    static QString initialCountry(const std::optional<QString>& rowCountry, const OnboardingEnvironment& env);

    using Ports = OnboardingEnvironment;

    //! For QML: once QML has made it, before its `Component.onCompleted`, it takes the
    //! environment its engine was given (`provideOnboardingEnvironment`); an engine given
    //! none leaves every hook unset.
    explicit ProfileController(QObject* parent = nullptr);
    ProfileController(OnboardingEnvironment environment, QObject* parent = nullptr);
    ~ProfileController() override;

    void classBegin() override {}
    void componentComplete() override;

    Status status() const { return m_status; }
    QString fullName() const { return m_fullName; }
    QString username() const { return m_username; }
    QString country() const { return m_country; }
    QStringList suggestions() const { return m_suggestions; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    bool submitted() const { return m_submitted; }
    bool loading() const { return m_status == Loading; }
    QString nextRoute() const { return m_nextRoute; }
    int suggestionRequests() const { return m_suggestionGeneration; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void nameChanged(const QString& text);
    Q_INVOKABLE void usernameChanged(const QString& text);
    Q_INVOKABLE void countryChanged(const QString& code);
    Q_INVOKABLE bool isValid() const;
    Q_INVOKABLE void prepareSubmit();
    Q_INVOKABLE void markSubmitted();
    //! QML: submit() started without waiting.
    Q_INVOKABLE void requestSubmit();
    Future<void> submit();

signals:
    void changed();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;

private:
    void edited();
    void generateSuggestions();
    Future<void> runSuggestion(int timerGeneration);
    Future<void> save();
    QString resolveEmail() const;
    void track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties);

    OnboardingEnvironment m_env;
    bool m_envFromEngine = false;
    Status m_status = Initial;
    QString m_fullName;
    QString m_username;
    QString m_country;
    QStringList m_suggestions;
    std::optional<QString> m_errorMessage;
    bool m_submitted = false;
    int m_timerGeneration = 0;
    std::optional<QString> m_lastSuggestionQuery;
    int m_suggestionGeneration = 0;
    QString m_nextRoute;
};

} // namespace pellum::onboarding
