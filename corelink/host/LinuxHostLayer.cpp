/*
 * Answers the host channels within the process by registering handlers on a HostChannelRegistry.
 * The permission and alert handlers run their work through reply(), which encodes a result as a
 * one-element list and an exception as a list of code, message and null. The window handler calls
 * its service directly and answers with an empty list. What touches the desktop comes in through
 * Services, so install() works the same with other functions in their place.
 */
#include "corelink/host/LinuxHostLayer.h"

#include "corelink/host/HostApiClient.h"
#include "corelink/host/HostChannelCodec.h"
#include "corelink/host/QmlAlertPresenter.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <memory>

namespace pellum::corelink::host {

namespace {

// For "AlertApi" and "showAlert" the name is the prefix followed by varnel.AlertApi.showAlert.
QString channel(const char* api, const char* method)
{
    return QString::fromLatin1(kChannelPrefix) + QStringLiteral("varnel.") + QString::fromLatin1(api)
        + QLatin1Char('.') + QString::fromLatin1(method);
}

// The APIs that have both getStatus and requestAccess; uninstall() walks this list, so it has to
// match what install() registers.
const char* const kApis[] = {"ContactsPermissionApi", "MicrophonePermissionApi", "NotificationPermissionApi"};

// The list wrapper stays even for a null value, so length 1 means a result and length 3 a failure.
QByteArray success(HostValue value)
{
    return HostChannelCodec::encode(HostList{std::move(value)});
}

QByteArray failure(const QString& code, const QString& message)
{
    return HostChannelCodec::encode(HostList{code, message, nullptr});
}

//! Runs \a answer and turns what it gives or throws into a reply message.
Future<QByteArray> reply(std::function<Future<HostValue>()> answer)
{
    // answer() is called inside the try, so an exception thrown before it returns a future also
    // becomes a failure reply.
    try {
        Future<HostValue> answering = answer();
        HostValue value = co_await answering;
        co_return success(std::move(value));
    } catch (const std::exception& e) {
        co_return failure(QStringLiteral("host-error"), QString::fromUtf8(e.what()));
    }
}

// The probe is taken by value so that it stays alive in the coroutine while the answer is pending.
Future<HostValue> notificationStatus(std::function<Future<bool>()> probe)
{
    Future<bool> probing = probe();
    const bool answers = co_await probing;
    co_return answers ? PermissionStatus::authorised : PermissionStatus::blocked;
}

Future<HostValue> alert(LinuxHostLayer::Services services, std::optional<QByteArray> message)
{
    // An absent message becomes null, which then fails the list check below like any other wrong
    // shape. Both parameters are copies, as the coroutine outlives the handler call.
    const HostValue request = message ? HostChannelCodec::decode(*message) : HostValue();
    const HostList* args = request.get<HostList>();
    // Items after the fourth are ignored. The exceptions here reach the sender as host-error
    // replies through reply().
    if (!args || args->size() < 4)
        throw ArgumentError("showAlert needs title, message, confirm and cancel texts");
    QString texts[4];
    for (int i = 0; i < 4; ++i) {
        const QString* text = (*args)[size_t(i)].get<QString>();
        if (!text)
            throw ArgumentError("showAlert needs texts");
        texts[i] = *text;
    }
    Future<AlertResult> showing = services.showAlert(texts[0], texts[1], texts[2], texts[3]);
    const AlertResult result = co_await showing;
    co_return result;
}

} // namespace

LinuxHostLayer::Services LinuxHostLayer::defaultServices()
{
    Services services;
    // Never deleted: its engine would otherwise be torn down after the application object.
    auto* presenter = new QmlAlertPresenter();
    services.showAlert = [presenter](QString title, QString message, QString confirm, QString cancel) {
        return presenter->show(title, message, confirm, cancel);
    };
    services.notificationServiceAnswers = &LinuxHostLayer::probeNotificationService;
    services.hideApp = &LinuxHostLayer::minimiseAllWindows;
    return services;
}

void LinuxHostLayer::install(HostChannelRegistry& registry, Services services)
{
    // Makes a handler that ignores the message and gives the same status each time. The status is
    // captured by value because the handler outlives this call.
    auto fixed = [](PermissionStatus status) {
        return [status](const std::optional<QByteArray>&) {
            return reply([status]() { return Future<HostValue>::ready(HostValue(status)); });
        };
    };
    // Both methods get the same answers, so requesting access never changes a state.
    // contactsAuthorised is read once, here.
    for (const char* method : {"getStatus", "requestAccess"}) {
        registry.setHandler(channel("ContactsPermissionApi", method),
                            fixed(services.contactsAuthorised ? PermissionStatus::authorised : PermissionStatus::restricted));
        registry.setHandler(channel("MicrophonePermissionApi", method), fixed(PermissionStatus::authorised));
        registry.setHandler(channel("NotificationPermissionApi", method),
                            [probe = services.notificationServiceAnswers](const std::optional<QByteArray>&) {
                                return reply([probe]() { return notificationStatus(probe); });
                            });
    }
    registry.setHandler(channel("AlertApi", "showAlert"), [services](const std::optional<QByteArray>& message) {
        // The message is copied into the inner function, which may not rely on the handler's
        // reference.
        return reply([services, message]() { return alert(services, message); });
    });
    registry.setHandler(channel("WindowControlApi", "hideApp"),
                        [hide = services.hideApp](const std::optional<QByteArray>&) {
                            hide();
                            return Future<QByteArray>::ready(HostChannelCodec::encode(HostList{}));
                        });
}

void LinuxHostLayer::uninstall(HostChannelRegistry& registry)
{
    // Names the same eight channels as install(): two methods for each of three APIs, plus the two
    // below.
    for (const char* api : kApis) {
        registry.removeHandler(channel(api, "getStatus"));
        registry.removeHandler(channel(api, "requestAccess"));
    }
    registry.removeHandler(channel("AlertApi", "showAlert"));
    registry.removeHandler(channel("WindowControlApi", "hideApp"));
}

Future<bool> LinuxHostLayer::probeNotificationService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Future<bool>::ready(false);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
    // The call doesn't block; the watcher reports a reply, an error or the 2000 ms timeout through
    // finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
    Completer<bool> completer;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [completer](QDBusPendingCallWatcher* w) mutable {
        // Any valid reply counts as an answer and its content is not read; a missing service or a
        // timeout gives false. The watcher is deleted later because it is still emitting this
        // signal.
        completer.complete(!w->isError());
        w->deleteLater();
    });
    return completer.future();
}

void LinuxHostLayer::minimiseAllWindows()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        // showMinimized() would bring a hidden window into view, so hidden ones are skipped.
        if (window->isVisible())
            window->showMinimized();
    }
}

} // namespace pellum::corelink::host
