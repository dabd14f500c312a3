/*
 * Builds error, failed-request and start-up timing reports as JSON events and posts them to the
 * error-tracking service. Set-up turns reporting on only if the build has an address, then
 * installs a program-wide handler so that captures made elsewhere arrive here. Each kind of report
 * starts from baseEvent, which adds the release, user id and workspace tag, and leaves through
 * send, which applies the last checks before the transport. A Transaction collects its spans on
 * its own and hands one finished object to a sink that joins this same path.
 */
#include "app/errors/SentryService.h"

#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#ifndef PELLUM_ERROR_REPORTING_DSN
// The build may define these three macros from outside; the fallbacks keep a plain build
// compiling. The empty address here is what leaves reporting off. Each must be a string literal,
// because forThisBuild joins them with neighbouring literals.
#define PELLUM_ERROR_REPORTING_DSN ""
#endif
#ifndef PELLUM_VERSION
#define PELLUM_VERSION "0.0.0"
#endif
#ifndef PELLUM_BUILD_NUMBER
#define PELLUM_BUILD_NUMBER "0"
#endif

namespace pellum::app {

namespace {

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Rethrows the error to find its class, as an exception_ptr cannot be inspected directly. The
// pointer must not be null, which captureException checks first. Handlers are tried from top to
// bottom, so a class derived from another one listed has to come before its base. The returned
// names are also what shouldSend compares against; renaming one means changing both.
QString typeOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UnimplementedError&) {
        return QStringLiteral("UnimplementedError");
    } catch (const StateError&) {
        return QStringLiteral("StateError");
    } catch (const ArgumentError&) {
        return QStringLiteral("ArgumentError");
    } catch (const TimeoutError&) {
        return QStringLiteral("TimeoutError");
    } catch (const BackendError&) {
        return QStringLiteral("BackendError");
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

bool isUnimplemented(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UnimplementedError&) {
        return true;
    } catch (...) {
        return false;
    }
}

//! Posts events to the address named by the DSN; answers are not read.
SentryService::Transport httpTransport(const QString& dsn)
{
    const QUrl parsed(dsn);
    // The project is whatever follows the last slash of the address's path: a path of "/42" gives
    // "42", and the endpoint path becomes "/api/42/store/". The key sits in the user part of the
    // address, which is removed from the endpoint and sent as the sentry_key query item.
    const QString project = parsed.path().section(QLatin1Char('/'), -1);
    QUrl endpoint = parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath);
    endpoint.setPath(QStringLiteral("/api/%1/store/").arg(project));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("sentry_version"), QStringLiteral("7"));
    q.addQueryItem(QStringLiteral("sentry_key"), parsed.userName());
    endpoint.setQuery(q);
    // Shared ownership lets the returned function be copied, as std::function requires, while all
    // copies use one manager that lives as long as the last of them.
    auto manager = std::make_shared<QNetworkAccessManager>();
    return [manager, endpoint](const QJsonObject& event) {
        QNetworkRequest request(endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = manager->post(request, QJsonDocument(event).toJson(QJsonDocument::Compact));
        // The reply belongs to the caller once posted. Without this, each would stay in memory
        // until the manager is destroyed.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    };
}

// Entries must be lower case, since isSecretName lowers the name before looking it up.
const QStringList kSecretHeaders = {QStringLiteral("authorization"), QStringLiteral("cookie"),
                                    QStringLiteral("set-cookie"), QStringLiteral("apikey"),
                                    QStringLiteral("x-api-key"), QStringLiteral("proxy-authorization")};

// Used for both header names and query parameters. Most words match anywhere in the name, so
// "Access_Token" is caught through "token". "code" has to be the whole name, so "country_code"
// keeps its value.
bool isSecretName(const QString& name)
{
    const QString n = name.toLower();
    return kSecretHeaders.contains(n) || n.contains(QLatin1String("token")) || n.contains(QLatin1String("secret"))
           || n.contains(QLatin1String("key")) || n.contains(QLatin1String("password")) || n == QLatin1String("code");
}

} // namespace

Transaction::Transaction(QString name, QString operation, QString origin, Sink sink)
    : m_name(std::move(name)), m_operation(std::move(operation)), m_origin(std::move(origin)),
      m_start(std::chrono::steady_clock::now()), m_sink(std::move(sink))
{
}

void Transaction::startChild(const QString& operation, const QString& description)
{
    m_spans.push_back({operation, description, std::chrono::steady_clock::now(), std::nullopt});
}

// Ends every open child with this operation name, not just the latest one. Children already ended
// keep their time, and an unknown name changes nothing.
void Transaction::finishChild(const QString& operation)
{
    for (auto& s : m_spans)
        if (s.operation == operation && !s.end)
            s.end = std::chrono::steady_clock::now();
}

QStringList Transaction::openChildren() const
{
    QStringList open;
    for (const auto& s : m_spans)
        if (!s.end)
            open << s.operation;
    return open;
}

QStringList Transaction::children() const
{
    QStringList all;
    for (const auto& s : m_spans)
        all << s.operation;
    return all;
}

// Children still open are not closed here; they are reported as they stand. Without a sink the
// status is still recorded, but nothing is sent.
void Transaction::finish(const QString& status)
{
    if (m_finished)
        return;
    // Set before the sink runs, so a finish called again, even from within the sink, returns at
    // once and the transaction is sent at most once.
    m_finished = true;
    m_status = status;
    if (!m_sink)
        return;
    using namespace std::chrono;
    // Times are offsets from the transaction's start: a child begun 120 ms in gets start_ms 120.
    // The steady clock keeps them right if the system time is changed meanwhile.
    const auto ms = [this](steady_clock::time_point t) { return double(duration_cast<milliseconds>(t - m_start).count()); };
    QJsonArray spans;
    // A child without an end gets a null end_ms, which tells an unfinished step apart from one
    // that took no time.
    for (const auto& s : m_spans)
        spans.append(QJsonObject{{QStringLiteral("op"), s.operation},
                                 {QStringLiteral("description"), s.description},
                                 {QStringLiteral("start_ms"), ms(s.start)},
                                 {QStringLiteral("end_ms"), s.end ? QJsonValue(ms(*s.end)) : QJsonValue()}});
    m_sink(QJsonObject{{QStringLiteral("type"), QStringLiteral("transaction")},
                       {QStringLiteral("transaction"), m_name},
                       {QStringLiteral("op"), m_operation},
                       {QStringLiteral("origin"), m_origin},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("duration_ms"), ms(steady_clock::now())},
                       {QStringLiteral("spans"), spans}});
}

std::unique_ptr<SentryService> SentryService::forThisBuild()
{
    return std::make_unique<SentryService>(QStringLiteral(PELLUM_ERROR_REPORTING_DSN),
                                           QStringLiteral("pellum@" PELLUM_VERSION "+" PELLUM_BUILD_NUMBER));
}

SentryService::SentryService(QString dsn, QString release, Transport transport)
    : Wipe("SentryService"), m_dsn(std::move(dsn)), m_release(std::move(release)), m_transport(std::move(transport))
{
}

SentryService* SentryService::s_capturing = nullptr;

// Only the service that installed the current handler removes it, because that handler holds a
// bare pointer to it. If another service was initialised later, s_capturing points there and its
// handler is left in place.
SentryService::~SentryService()
{
    if (s_capturing != this)
        return;
    ErrorReporting::setHandler({});
    s_capturing = nullptr;
}

// Needs both the address found during set-up and a completed initialisation. Nearly every public
// operation asks this first.
bool SentryService::isActive() const
{
    return m_enabled && isInitialized();
}

Future<void> SentryService::onInitialize()
{
    // Without an address in the build, reporting is simply off; start-up carries on.
    m_enabled = !m_dsn.isEmpty();
    if (!m_enabled)
        co_return;
    // A transport passed to the constructor is kept; the HTTP one is made only when none was given
    // and there is an address to parse.
    if (!m_transport)
        m_transport = httpTransport(m_dsn);
    // Captures from anywhere in the program come here from now on.
    ErrorReporting::setHandler([this](const std::exception_ptr& error, const std::string& trace) {
        Future<void> sent = captureException(error, trace);
        (void)sent;
    });
    s_capturing = this;
    co_return;
}

// Clearing the flag makes isActive false, so later operations do nothing. The failure is logged
// and not thrown on.
Future<void> SentryService::onInitializeError(std::exception_ptr error)
{
    m_enabled = false;
    qCInfo(lcStartup).noquote() << QString::fromStdString(errorText(error));
    co_return;
}

Future<void> SentryService::onWipe()
{
    reset();
    co_return;
}

void SentryService::reset()
{
    if (isActive())
        m_userId.reset(); // the workspace tag stays until the next identify
}

// Creates a new event id and timestamp on each call, so an event object must not be built once and
// reused. The user and tags entries are left out entirely while unset.
QJsonObject SentryService::baseEvent() const
{
    QJsonObject event{{QStringLiteral("event_id"), QUuid::createUuid().toString(QUuid::Id128)},
                      {QStringLiteral("timestamp"), isoNow()},
                      {QStringLiteral("platform"), QStringLiteral("native")},
                      {QStringLiteral("environment"), QStringLiteral("production")},
                      {QStringLiteral("release"), m_release}};
    if (m_userId)
        event.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), *m_userId}});
    if (m_workspace)
        event.insert(QStringLiteral("tags"), QJsonObject{{QStringLiteral("organisation"), *m_workspace}});
    return event;
}

// Looks only at the exception list. Request and transaction events have none, so the loop does not
// run and they pass. The text check ignores case and applies to type "Exception", the name typeOf
// gives to classes it does not list: "Permission denied for table" under that type is held back.
bool SentryService::shouldSend(const QJsonObject& event)
{
    const QJsonArray values = event.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray();
    for (const auto& v : values) {
        const QJsonObject e = v.toObject();
        const QString type = e.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("UnimplementedError"))
            return false;
        if (type == QLatin1String("Exception")
            && e.value(QStringLiteral("value")).toString().toLower().contains(QLatin1String("permission denied")))
            return false;
    }
    return true;
}

// Asks isActive again because a transaction may finish long after it was started, when reporting
// may have been turned off.
void SentryService::send(QJsonObject event)
{
    if (!isActive() || !m_transport || !shouldSend(event))
        return;
    m_transport(event);
}

Future<void> SentryService::captureException(std::exception_ptr error, std::string stackTrace)
{
    // The null check has to come before isUnimplemented, which rethrows the pointer. Testing here
    // spares building an event that shouldSend would refuse anyway.
    if (!isActive() || !error || isUnimplemented(error))
        co_return;
    QJsonObject exception{{QStringLiteral("type"), typeOf(error)},
                          {QStringLiteral("value"), QString::fromStdString(errorText(error))}};
    if (!stackTrace.empty())
        exception.insert(QStringLiteral("stacktrace"), QString::fromStdString(stackTrace));
    QJsonObject event = baseEvent();
    event.insert(QStringLiteral("level"), QStringLiteral("error"));
    event.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}});
    send(std::move(event));
}

Future<bool> SentryService::identify(std::optional<QString> workspace, std::optional<QString>, QString userId,
                                     std::optional<QString>)
{
    // Only the opaque account id goes on reports: names and addresses stay here.
    if (!isActive() || userId.trimmed().isEmpty())
        return Future<bool>::ready(false);
    m_userId = userId.trimmed();
    // A missing or empty workspace leaves the earlier tag in place; it does not clear it. The id
    // above is stored trimmed, so " 42 " becomes "42".
    if (workspace && !workspace->isEmpty())
        m_workspace = *workspace;
    return Future<bool>::ready(true);
}

// Callers must be ready for null. The sink holds a bare this, so the service has to outlive any
// transaction that is yet to finish.
std::shared_ptr<Transaction> SentryService::startTransaction()
{
    if (!isActive())
        return nullptr;
    return std::make_shared<Transaction>(QStringLiteral("app_startup"), QStringLiteral("app_startup"),
                                         QStringLiteral("manual"), [this](const QJsonObject& t) {
                                             // Called at finish, not at start, so a user
                                             // identified during start-up is on the report and the
                                             // timestamp is that of the end. The transaction's
                                             // entries are then laid over the base ones.
                                             QJsonObject event = baseEvent();
                                             for (auto it = t.begin(); it != t.end(); ++it)
                                                 event.insert(it.key(), it.value());
                                             send(std::move(event));
                                         });
}

// Gives the start-up code plain functions, so it need not know this class. They all hold this and
// must not be called after the service is destroyed. Errors captured this way carry no stack
// trace.
StartupTracking SentryService::startupTracking()
{
    StartupTracking tracking;
    tracking.startTrace = [this]() -> std::shared_ptr<TraceSpan> { return startTransaction(); };
    tracking.identify = [this](std::optional<QString> workspace, std::optional<QString> email, QString userId,
                               std::optional<QString> fullName) {
        return identify(std::move(workspace), std::move(email), std::move(userId), std::move(fullName));
    };
    tracking.captureException = [this](std::exception_ptr error) { return captureException(std::move(error)); };
    return tracking;
}

QUrl SentryService::scrubbedUrl(const QUrl& url)
{
    QUrl clean = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    QUrlQuery query(url);
    QUrlQuery kept;
    // Parameter names are compared in decoded form, so percent-encoding does not hide one. Names
    // stay and only values are replaced: "page=2&token=abc" keeps page as 2, while token gets
    // "[Filtered]".
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        kept.addQueryItem(key, isSecretName(key) ? QStringLiteral("[Filtered]") : value);
    clean.setQuery(kept);
    return clean;
}

QMap<QString, QString> SentryService::scrubbedHeaders(const QMap<QString, QString>& headers)
{
    QMap<QString, QString> clean;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        clean.insert(it.key(), isSecretName(it.key()) ? QStringLiteral("[Filtered]") : it.value());
    return clean;
}

void SentryService::recordResponse(const QUrl& url, const QString& method, int status,
                                   const QMap<QString, QString>& headers)
{
    // Both ends are included: 400 and 599 are reported, 399 and 600 are not. Checked first, so
    // ordinary responses cost no scrubbing or JSON work.
    if (status < 400 || status > 599 || !isActive())
        return;
    QJsonObject headerObject;
    const auto clean = scrubbedHeaders(headers);
    for (auto it = clean.begin(); it != clean.end(); ++it)
        headerObject.insert(it.key(), it.value());
    QJsonObject event = baseEvent();
    event.insert(QStringLiteral("level"), QStringLiteral("error"));
    event.insert(QStringLiteral("message"), QStringLiteral("HTTP Client Error with status code: %1").arg(status));
    // Address and headers go in only through the scrubbing functions; any field added here that
    // can carry credentials needs the same treatment.
    event.insert(QStringLiteral("request"), QJsonObject{{QStringLiteral("url"), scrubbedUrl(url).toString()},
                                                        {QStringLiteral("method"), method},
                                                        {QStringLiteral("headers"), headerObject}});
    event.insert(QStringLiteral("contexts"),
                 QJsonObject{{QStringLiteral("response"), QJsonObject{{QStringLiteral("status_code"), status}}}});
    send(std::move(event));
}

} // namespace pellum::app
