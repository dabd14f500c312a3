// Sends the fixed list of events.json through our analytics service, client and batch sender
// to the analytics stand-in whose base address is the second argument.
// Usage: analytics_client_check_program <events.json> <url>
#include "services/analytics/senders/HttpBatchPost.h"
#include "services/analytics/service/AppAnalyticsService.h"

#include "core/async/Future.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>

using namespace pellum;
using namespace pellum::analytics;

namespace {

// Declared ahead because valueOf and propertiesOf call each other: an object nested in a value
// goes back through propertiesOf.
AnalyticsProperties propertiesOf(const QJsonObject& object);

// Converts one JSON value, going down into arrays and objects. Null and undefined values fall to
// the default case and become an empty AnalyticsValue.
AnalyticsValue valueOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON has one number type, which Qt hands over here as a double. A number without a
        // fraction is kept as an integer: 3.0 equals its cast 3 and returns 3, while 2.5 differs
        // from 2 and stays a double.
        if (number == static_cast<double>(static_cast<long long>(number)))
            return static_cast<long long>(number);
        return number;
    }
    case QJsonValue::Array: {
        AnalyticsValue::List list;
        for (const auto& item : value.toArray())
            list.push_back(valueOf(item));
        return list;
    }
    case QJsonValue::Object:
        return propertiesOf(value.toObject());
    default:
        return {};
    }
}

// The list's maps are written in the order the official client's script writes them; the
// comparison does not depend on the order of keys.
AnalyticsProperties propertiesOf(const QJsonObject& object)
{
    AnalyticsProperties out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.set(it.key(), valueOf(it.value()));
    return out;
}

// Plays the steps strictly one after another, awaiting each call before the next, because the ids
// and times main queued are handed out in list order. The list is taken by value so that the
// coroutine keeps its own copy across suspensions; the service is a reference and must outlive the
// returned future. A step of any other kind is passed over.
Future<void> sendAll(AppAnalyticsService& service, QJsonObject list)
{
    const QString userId = list.value(QStringLiteral("user_id")).toString();
    for (const auto& item : list.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject step = item.toObject();
        const QString kind = step.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("capture")) {
            const QString name = step.value(QStringLiteral("event")).toString();
            const std::optional<AnalyticsEvent> event = analyticsEventNamed(name);
            // An unknown name stops the run here: the exception ends up in the returned future,
            // and main turns it into exit status 1.
            if (!event)
                throw std::runtime_error("not an event of the catalogue: " + name.toStdString());
            Future<bool> tracking = service.track(*event, propertiesOf(step.value(QStringLiteral("properties")).toObject()));
            co_await tracking;
        } else if (kind == QLatin1String("identify")) {
            Future<bool> identifying = service.identify(step.value(QStringLiteral("email")).toString(), userId,
                                                        step.value(QStringLiteral("name")).toString());
            co_await identifying;
        } else if (kind == QLatin1String("register")) {
            Future<void> registering = service.registerProperties(propertiesOf(step.value(QStringLiteral("properties")).toObject()));
            co_await registering;
        } else if (kind == QLatin1String("reset")) {
            Future<bool> resetting = service.resetIdentity();
            co_await resetting;
        }
    }
    // The wipe flushes the queue (the stand-in answers at once).
    Future<bool> wiping = service.wipe();
    // Awaited so that the future completes, and main leaves its event loop, only after the wipe is
    // done.
    co_await wiping;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: analytics_client_check_program <events.json> <url>\n";
        // Status 2 stands for a wrong call or an unreadable list, apart from 1 for a failed run.
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    const QJsonObject list = QJsonDocument::fromJson(file.readAll()).object();
    // The ids and times in the order the client asks for them: the anonymous id, then one per
    // event, and the next anonymous id at the reset.
    std::deque<QString> uuids;
    std::deque<QDateTime> times;
    const QJsonArray anonymous = list.value(QStringLiteral("anonymous_ids")).toArray();
    uuids.push_back(anonymous.at(0).toString());
    for (const auto& item : list.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject step = item.toObject();
        // A step with a uuid queues one id and one time together. With anonymous ids A and B and
        // the steps capture (u1), reset, capture (u2), the ids become A, u1, B, u2, while the
        // times hold two entries, as the reset adds none.
        if (step.contains(QStringLiteral("uuid"))) {
            uuids.push_back(step.value(QStringLiteral("uuid")).toString());
            times.push_back(QDateTime::fromString(step.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs));
        } else if (step.value(QStringLiteral("kind")).toString() == QLatin1String("reset")) {
            uuids.push_back(anonymous.at(1).toString());
        }
    }

    AppAnalyticsPorts ports;
    ports.projectKey = QStringLiteral("check-project-key");
    ports.host = QString::fromLocal8Bit(argv[2]);
    ports.post = httpBatchPost();
    // Both callbacks hold the queues by reference. The queues are declared before the service, so
    // they are destroyed after it.
    ports.newUuid = [&uuids] {
        // Once the listed ids are used up, further requests get a random one instead of reading
        // from an empty queue.
        if (uuids.empty())
            return QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString next = uuids.front();
        uuids.pop_front();
        return next;
    };
    ports.now = [&times] {
        // Past the listed times the real clock answers, in UTC.
        if (times.empty())
            return QDateTime::currentDateTimeUtc();
        QDateTime next = times.front();
        times.pop_front();
        return next;
    };
    AppAnalyticsService service(std::move(ports));
    // Starts as a failure, so only a completed run without an error can return 0.
    int status = 1;
    Future<void> sending = sendAll(service, list);
    // The callback refers to locals of main, which stay alive because main waits in app.exec()
    // below until quit() is called.
    sending.onComplete([&] {
        status = sending.hasError() ? 1 : 0;
        app.quit();
    });
    app.exec();
    return status;
}
