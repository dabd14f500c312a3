#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "corelink/crypto/VerificationEvent.h"
#include "core/async/Future.h"
#include "features/chat/configuration/ChatEncryptionStep.h"
#include "features/chat/encryption/ChatEncryptionPorts.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::analytics {
class AnalyticsFlow;
}

namespace pellum::chat {


//! The analytics reason of the core's cancel text: "timed_out", "emoji_mismatch",
//! "cancelled_by_other_device", "accepted_elsewhere", else "error".
std::string verificationCancelReason(const QString& text);

//! \brief Sets chat encryption up on this device, saves and confirms the recovery key,
//! restores with the key, resets a lost key, or verifies this device from another one by
//! comparing emojis. It closes with true when the device ended verified or the new key
//! was confirmed as saved.
//!
//! Only events of the verification it started count: a ready, confirmed, done or
//! cancelled event of another flow or user changes nothing. Events that arrive while the
//! start of its verification is still waiting for the flow's id are held until the id is
//! known. A done event records this device as verified only once the core confirms it.
class ChatEncryptionFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Page page READ page NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    //! The text key of the current page's error line; empty when none.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    //! The stored key in display form; empty when none.
    Q_PROPERTY(QString recoveryKey READ recoveryKey NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY keyTextChanged)
    Q_PROPERTY(QStringList emojis READ emojis NOTIFY changed)
    //! The back button of the save-key page (opened for set-up only).
    Q_PROPERTY(bool saveKeyHasBack READ saveKeyHasBack CONSTANT)
    //! The back button of the reset page (opened for recovery only).
    Q_PROPERTY(bool resetHasBack READ resetHasBack CONSTANT)
    //! The saved-key confirmation dialog is on show.
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
    //! Seconds left before the dialog's confirm button works; 0 once it does.
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)

public:
    //! The pages in the pager's order.
    enum Page { EnterKey, ResetKey, ResetDone, Intro, SaveKey, WaitingForApproval, VerifySymbols };
    Q_ENUM(Page)

    using Properties = analytics::AnalyticsProperties;

    static constexpr int kCopiedMs = 3000;
    static constexpr int kConfirmSeconds = 8;
    //! The key is taken off the clipboard after this long when it is still there.
    static constexpr int kClipboardClearMs = 60 * 1000;
    static constexpr const char* kKeyFileName = "pellum-recovery-key.txt";

    ChatEncryptionFlow(ChatEncryptionPorts ports, ChatEncryptionIntent intent, QString entryPoint,
                       QObject* parent = nullptr);
    ~ChatEncryptionFlow() override;

    ChatEncryptionIntent intent() const { return m_intent; }
    Page page() const { return m_page; }
    bool busy() const { return m_working || m_verifying; }
    bool working() const { return m_working; }
    bool verifying() const { return m_verifying; }
    QString errorKey() const { return m_error; }
    bool copied() const { return m_copied; }
    QString recoveryKey() const;
    QString keyText() const { return m_keyText; }
    void setKeyText(const QString& text);
    QStringList emojis() const { return m_emojis; }
    bool saveKeyHasBack() const { return m_intent == ChatEncryptionIntent::setup; }
    bool resetHasBack() const { return m_intent == ChatEncryptionIntent::recover; }
    bool confirming() const { return m_confirming; }
    int countdown() const { return m_countdown; }
    bool isOpen() const { return m_open; }
    bool pasted() const { return m_pasted; }
    bool leftApp() const { return m_leftApp; }
    int attempts() const { return m_attempts; }
    int dialogDismissals() const { return m_dialogDismissals; }
    bool keyCopied() const { return m_keyCopied; }
    bool keyDownloaded() const { return m_keyDownloaded; }
    std::optional<QString> verificationFlowId() const { return m_verificationFlowId; }

    //! Moves to \a page (the pages' own buttons: intro to save key, back buttons, the
    //! reset-done page to save key).
    Q_INVOKABLE void goTo(int page);
    //! Closes the flow with \a result unless it closed already.
    Q_INVOKABLE void close(bool result = false);
    //! The sheet went away from outside: the flow ends without a result.
    void dismiss();
    Q_INVOKABLE void copyKey();
    Q_INVOKABLE void downloadKey();
    //! Opens the saved-key confirmation with its countdown.
    Q_INVOKABLE void confirmSaved();
    //! The confirmation's answer: true by its confirm button (only once the countdown
    //! ended), false by going back or closing it otherwise.
    Q_INVOKABLE void answerConfirm(bool confirmed);
    Q_INVOKABLE void pasteKey();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void resetKey();
    Q_INVOKABLE void verifyWithDevice();
    Q_INVOKABLE void confirmEmojisMatch();
    Q_INVOKABLE void cancelVerification(const QString& reason = QStringLiteral("cancelled"));

signals:
    void changed();
    void keyTextChanged();
    //! Once, when the flow closes itself.
    void closed(bool result);
    //! A message for the snackbar: a text key, and whether it reports a failure.
    void message(const QString& key, bool failure);

private:
    struct HeldEvent;

    Future<void> runCopy(QString key);
    Future<void> runDownload(QString key);
    Future<void> runRestore(QString key);
    Future<void> runReset();
    Future<void> runVerify();
    Future<void> runConfirmEmojis(QString userId, QString flowId);
    Future<void> fetchEmojis(QString userId, QString flowId);
    Future<void> finishDone(QString flowId);
    Future<void> tickCountdown(std::uint64_t ticket);
    void onEvent(const corelink::crypto::VerificationEvent& event, const QString& userId, const QString& flowId);
    bool isOwnFlow(const QString& userId, const QString& flowId) const;
    void setPage(Page page);
    //! Back to the key page with \a error, the running verification forgotten.
    void endVerification(const QString& error = {});
    void track(analytics::AnalyticsEvent event, Properties properties = {});
    void trackVerificationFailed(const std::string& method, const std::string& reason, Properties extra = {});
    void trackEmojisCompared(bool match);
    std::string keySurface() const;
    std::optional<long long> compareMs() const;
    void dispose(std::optional<bool> result);

    ChatEncryptionPorts m_ports;
    ChatEncryptionIntent m_intent;
    std::unique_ptr<analytics::AnalyticsFlow> m_analytics;
    Page m_page = Intro;
    bool m_open = true;
    bool m_closed = false;
    bool m_working = false;
    bool m_verifying = false;
    QString m_error;
    bool m_copied = false;
    std::uint64_t m_copiedTicket = 0;
    QString m_keyText;
    int m_lastKeyLength = 0;
    bool m_pasted = false;
    int m_attempts = 0;
    bool m_leftApp = false;
    int m_dialogDismissals = 0;
    bool m_keyCopied = false;
    bool m_keyDownloaded = false;
    std::optional<long long> m_compareStartedMs;
    std::optional<QString> m_verificationUserId;
    std::optional<QString> m_verificationFlowId;
    //! The start of a verification is waiting for its flow id: events are held meanwhile.
    bool m_starting = false;
    std::vector<HeldEvent> m_held;
    QStringList m_emojis;
    bool m_confirming = false;
    int m_countdown = 0;
    long long m_confirmOpenedMs = 0;
    std::uint64_t m_countdownTicket = 0;
    std::optional<std::uint64_t> m_lifecycleWatch;
    QMetaObject::Connection m_events;
};

} // namespace pellum::chat
