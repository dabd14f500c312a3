#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::analytics {
class AnalyticsFlow;
}

namespace pellum::chat {

class AppLifecycle;
class ChatBridge;
class Network;
namespace bridge_api {
struct LoginFlow;
struct LoginStep;
} // namespace bridge_api

//! \brief Links a WhatsApp account through the bridge's provisioning login, or links a
//! known one again: consent, the phone number when the bridge asks for it, the QR code or
//! pairing code with a long poll until the phone has linked, then the network's accounts
//! refreshed, the history import begun and a done page.
//!
//! Every wait carries a ticket; starting a login, a new wait, the lost-login check, the
//! completion and the close each take a new one, and the running long poll is abandoned,
//! so an answer for an old ticket changes nothing. A failed wait is tried again after
//! 1 s, or, while the application is in the background, once it is back in front.
class ChatNetworkFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Page page READ page NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    //! The text key of the error on show; empty when none.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(bool useQr READ useQr NOTIFY changed)
    //! The QR code's data or the pairing code of the current step; empty while none came.
    Q_PROPERTY(QString shownData READ shownData NOTIFY changed)
    Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY changed)
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber NOTIFY changed)
    //! 0 Android, 1 iOS.
    Q_PROPERTY(int phoneTab READ phoneTab NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)

public:
    enum Page { Consent, PhonePage, Code, Qr, Connecting, Done };
    Q_ENUM(Page)

    using Properties = analytics::AnalyticsProperties;

    struct Dependencies
    {
        //! The WhatsApp network: its provisioning API and accounts.
        Network* network = nullptr;
        //! Completes before a login starts; its failures are its own.
        std::function<Future<void>(Network&)> prepareForNetwork;
        //! The history import of a linked account; not waited for.
        std::function<void(const ChatBridge&)> beginImport;
        analytics::AnalyticsTrack track;
        std::function<void(const QString&)> copyText;
        AppLifecycle* lifecycle = nullptr;
    };

    struct Options
    {
        //! Where the flow was opened from, for analytics.
        QString surface;
        //! The bridge login id of the account linked again.
        std::optional<QString> reconnectLoginId;
        //! That account's phone, put in the number field.
        std::optional<QString> phone;
    };

    static constexpr int kRetryPauseMs = 1000;
    static constexpr int kDoneCloseMs = 900 * 1000;

    ChatNetworkFlow(Dependencies dependencies, Options options, QObject* parent = nullptr);
    ~ChatNetworkFlow() override;

    Page page() const { return m_page; }
    bool busy() const { return m_busy; }
    QString errorKey() const { return m_error; }
    bool useQr() const { return m_useQr; }
    QString shownData() const;
    QString accountLabel() const { return m_accountLabel.value_or(QString()); }
    QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString& number);
    int phoneTab() const { return m_phoneTab; }
    bool isOpen() const { return m_open; }
    int codeRefreshCount() const { return m_codeRefreshCount; }
    int pollErrorCount() const { return m_pollErrorCount; }
    bool leftApp() const { return m_leftApp; }

    //! Continue on the consent page: a login by the chosen method.
    Q_INVOKABLE void start();
    //! Continue on the phone page.
    Q_INVOKABLE void submitPhone();
    //! QR code to pairing code or back: a new login at once.
    Q_INVOKABLE void switchMethod();
    //! A platform tab chosen; while \a animating the choice is not final yet.
    Q_INVOKABLE void selectPhoneTab(int index, bool animating = false);
    Q_INVOKABLE void copyCode();
    //! Closes the flow with \a result (the done page's button passes true).
    Q_INVOKABLE void close(bool result = false);

    //! No answer came: a dropped or aborted request, or a time-out.
    static bool isNetworkFailure(const std::exception_ptr& error);
    //! The error type of a failed bridge call: "network", "login_lost" (only while
    //! \a waiting) or "not_found", "bridge_unavailable", "bridge_error".
    static std::string errorType(const std::exception_ptr& error, bool waiting = false);
    //! The flow whose name holds "QR" (\a qr) or "Pairing", else the first; none without flows.
    static std::optional<bridge_api::LoginFlow> flowFor(const std::vector<bridge_api::LoginFlow>& flows, bool qr);

signals:
    void changed();
    //! Once, when the flow closes itself or is closed.
    void closed(bool result);

private:
    Future<void> runStart();
    Future<void> runSubmit(QString stepId, QString fieldId, QString number);
    void apply(const bridge_api::LoginStep& step);
    Future<void> wait(bridge_api::LoginStep step);
    Future<void> pause();
    Future<void> linkedAnyway();
    Future<void> complete();
    void goTo(Page page);
    void fail(const std::string& step, const std::string& errorType, bool show = true);
    void track(analytics::AnalyticsEvent event, Properties properties = {});
    std::string method() const;
    void onLifecycle(bool background);
    void releaseForeground();
    //! A new ticket; the running long poll is abandoned.
    std::uint64_t nextTicket();
    void dispose();

    Dependencies m_deps;
    Options m_options;
    std::unique_ptr<analytics::AnalyticsFlow> m_analytics;
    std::unique_ptr<bridge_api::LoginStep> m_step;
    Page m_page = Consent;
    bool m_open = true;
    bool m_useQr = true;
    bool m_busy = false;
    QString m_error;
    QString m_phoneNumber;
    std::optional<QString> m_accountLabel;
    int m_phoneTab = 1;
    int m_lastPhoneTab = -1;
    std::uint64_t m_generation = 0;
    std::optional<Completer<void>> m_foreground;
    std::optional<std::uint64_t> m_doneTimer;
    std::uint64_t m_nextTimer = 0;
    std::optional<long long> m_codeShownAtMs;
    int m_codeRefreshCount = 0;
    int m_pollErrorCount = 0;
    bool m_leftApp = false;
    //! The bridge's login ids of the network's accounts when the login started.
    QSet<QString> m_loginsBefore;
    std::optional<std::uint64_t> m_lifecycleWatch;
};

} // namespace pellum::chat
