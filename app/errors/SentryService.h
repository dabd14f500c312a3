#pragma once

#include "core/errors/StartupTracking.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::app {

//! \brief One traced operation with its child spans; sent when finished.
class Transaction : public TraceSpan
{
public:
    using Sink = std::function<void(const QJsonObject&)>;
    Transaction(QString name, QString operation, QString origin, Sink sink);

    void startChild(const QString& operation, const QString& description) override;
    void finishChild(const QString& operation) override;
    //! \a status "ok" or "internal_error"; a second finish is ignored.
    void finish(const QString& status = QStringLiteral("ok")) override;

    const QString& name() const { return m_name; }
    bool finished() const { return m_finished; }
    QStringList openChildren() const;
    QStringList children() const;
    const QString& status() const { return m_status; }

private:
    struct Span
    {
        QString operation, description;
        std::chrono::steady_clock::time_point start;
        std::optional<std::chrono::steady_clock::time_point> end;
    };
    QString m_name, m_operation, m_origin, m_status;
    std::chrono::steady_clock::time_point m_start;
    std::vector<Span> m_spans;
    Sink m_sink;
    bool m_finished = false;
};

//! \brief Our own small client of the error-tracking service, and the only way the
//! program talks to it.
//!
//! Off when the build has no address: then, and after a failed set-up, every operation
//! quietly does nothing. What leaves the machine is kept to what a report needs: the
//! error's type, text and stack, the release, an opaque user id and the workspace tag.
//! No screenshots, no session replay, no names or e-mail addresses, no request bodies;
//! headers and token parameters of failed requests are scrubbed.
class SentryService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    //! Sends one finished event (a JSON object) to the service.
    using Transport = std::function<void(const QJsonObject&)>;

    //! The program's reporter: this build's address (none turns it off) and release.
    static std::unique_ptr<SentryService> forThisBuild();
    //! \a dsn the service's address ("https://<key>@host/<project>"), empty for off;
    //! \a transport null for the program's HTTP sender.
    SentryService(QString dsn, QString release, Transport transport = {});
    //! Captures from the rest of the program stop coming here.
    ~SentryService() override;

    bool isActive() const;

    Future<void> captureException(std::exception_ptr error, std::string stackTrace = {});
    //! True when the user was set: false when inactive or \a userId is blank.
    Future<bool> identify(std::optional<QString> workspace, std::optional<QString> email, QString userId,
                          std::optional<QString> fullName);
    //! The start-up transaction, or null when inactive.
    std::shared_ptr<Transaction> startTransaction();
    //! The start-up's tracking hooks, bound to this service.
    StartupTracking startupTracking();
    //! Records a finished request; statuses 400 to 599 are reported.
    void recordResponse(const QUrl& url, const QString& method, int status, const QMap<QString, QString>& headers);
    void reset() override;

    //! Whether an event may be sent: not-implemented errors and permission refusals are not.
    static bool shouldSend(const QJsonObject& event);
    static QUrl scrubbedUrl(const QUrl& url);
    static QMap<QString, QString> scrubbedHeaders(const QMap<QString, QString>& headers);

    std::optional<QString> userId() const { return m_userId; }
    std::optional<QString> workspaceTag() const { return m_workspace; }

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;
    Future<void> onWipe() override;

private:
    void send(QJsonObject event);
    QJsonObject baseEvent() const;

    QString m_dsn, m_release;
    Transport m_transport;
    bool m_enabled = false;
    std::optional<QString> m_userId, m_workspace;
    //! The service the program's captures go to, if any.
    static SentryService* s_capturing;
};

} // namespace pellum::app
