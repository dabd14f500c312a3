#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "features/onboarding/OnboardingPorts.h"

#include <QtCore/QObject>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace pellum::onboarding {

//! \brief State behind the first-workspace screen: suggests a name from the profile,
//! creates the workspace and makes it the current one.
class OrganisationController : public QObject, public QQmlParserStatus, public lifecycle::Initializer
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool suggestName READ suggestName WRITE setSuggestName NOTIFY changed)
    //! The image picked as the new workspace's logo; empty without one.
    Q_PROPERTY(QString logoPath READ logoPath WRITE setLogoPath NOTIFY changed)

public:
    enum Status { Initial, Loading, Success, Error };
    Q_ENUM(Status)

    //! "Ann's workspace" from "  ann   lee "; empty when the name has no word.
    static QString suggestionFor(const std::optional<QString>& fullName);

    using Ports = OnboardingEnvironment;

    //! For QML: once QML has made it, before its `Component.onCompleted`, it takes the
    //! environment its engine was given (`provideOnboardingEnvironment`); an engine given
    //! none leaves every hook unset.
    explicit OrganisationController(QObject* parent = nullptr);
    OrganisationController(OnboardingEnvironment environment, QObject* parent = nullptr);
    ~OrganisationController() override;

    void classBegin() override {}
    void componentComplete() override;

    Status status() const { return m_status; }
    QString name() const { return m_name; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool loading() const { return m_status == Loading; }
    bool suggestName() const { return m_suggestName; }
    void setSuggestName(bool on);
    QString logoPath() const { return m_logoPath; }
    void setLogoPath(const QString& path);
    QString orgUid() const { return m_orgUid; }
    std::optional<QString> suggestedName() const { return m_suggestedName; }
    //! The country the workspace is created with: preferred, else detected.
    QString resolveCountry() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void nameChanged(const QString& text);
    //! QML: createOrganisation() started without waiting.
    Q_INVOKABLE void requestCreate();
    Future<void> createOrganisation();

signals:
    void changed();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;

private:
    void fail(const QString& message);
    static Future<void> syncAfterCreate(std::function<Future<void>()> syncAccounts,
                                        std::function<OnboardingState&()> state);

    OnboardingEnvironment m_env;
    bool m_envFromEngine = false;
    bool m_suggestName = true;
    QString m_logoPath;
    Status m_status = Initial;
    QString m_name;
    QString m_orgUid;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_suggestedName;
};

} // namespace pellum::onboarding
