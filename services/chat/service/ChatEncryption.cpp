// The key vault made, restored or looked for, the recovery key kept as a secret, device
// verification relayed from the core, and the encryption made ready for a bridge bot.
#include "services/chat/service/ChatEncryption.h"

#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreException.h"
#include "corelink/crypto/RecoveryKey.h"
#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"

#include <QtCore/QPointer>

namespace pellum::chat {

namespace {

using corelink::crypto::RecoveryKey;

constexpr int kExtraKeyLookups = 60;
constexpr auto kKeyLookupPause = std::chrono::milliseconds(500);

const char* const kResetUnsupported = "CROSS_SIGNING_RESET_UNSUPPORTED";

std::string stdText(const QString& value)
{
    return value.toStdString();
}

} // namespace

void ChatEncryption::stop()
{
    m_e2eeStopped = true;
    m_verificationRelay.cancel();
}

void ChatEncryption::completeE2eeReady()
{
    if (!m_e2eeReady.isCompleted())
        m_e2eeReady.complete();
}

QString ChatEncryption::formatRecoveryKey(const QString& key)
{
    return QString::fromStdString(RecoveryKey::formatForStorage(key.toStdString()));
}

std::optional<QString> ChatEncryption::recoveryKey() const
{
    auto stored = m_deps.repository().local().recoveryKey();
    if (stored && stored->isEmpty())
        return std::nullopt;
    return stored;
}

void ChatEncryption::setRecoveryKey(const QString& key)
{
    m_deps.repository().local().setRecoveryKey(formatRecoveryKey(key));
}

bool ChatEncryption::recoveryKeyNeedsConfirmation() const
{
    return m_deps.repository().local().recoveryKeyNeedsConfirmation();
}

void ChatEncryption::setRecoveryKeyNeedsConfirmation(bool value)
{
    m_deps.repository().local().setRecoveryKeyNeedsConfirmation(value);
}

Future<QString> ChatEncryption::generateE2eeRecoveryVault(bool force)
{
    Future<std::string> made = m_deps.core().setupSecretStorage(force);
    co_return QString::fromStdString(co_await made);
}

Future<bool> ChatEncryption::checkHomeserverHasSecretStorage()
{
    return m_deps.core().hasSecretStorage();
}

Future<void> ChatEncryption::restoreE2eeVaultWithRecoveryKey(QString key)
{
    return m_deps.core().restoreSecretStorage(stdText(key));
}

Future<bool> ChatEncryption::isDeviceVerified()
{
    if (!m_deps.repository().userId())
        co_return false;
    try {
        Future<bool> verified = m_deps.core().isOwnDeviceVerified();
        co_return co_await verified;
    } catch (...) {
        co_return false;
    }
}

Future<bool> ChatEncryption::hasLocalE2eeKeys()
{
    try {
        Future<std::optional<std::string>> key = m_deps.core().getBackupDecryptionKey();
        const std::optional<std::string> found = co_await guarded(this, key);
        if (!found)
            co_return false;
    } catch (...) {
        co_return false;
    }
    Future<bool> verified = isDeviceVerified();
    co_return co_await verified;
}

Future<void> ChatEncryption::initializeE2EE()
{
    // Reconnects and resumes start encryption again; one still running answers for them.
    if (m_e2eeStart.isValid() && !m_e2eeStart.isReady())
        return m_e2eeStart;
    m_e2eeStart = runE2eeStart();
    return m_e2eeStart;
}

Future<void> ChatEncryption::runE2eeStart()
{
    m_e2eeInitialized.setError(std::nullopt);
    std::exception_ptr failure;
    try {
        Future<void> looked = loadLocalRecoveryKeyFromStorage(false);
        co_await guarded(this, looked);
        if (m_e2eeStopped)
            co_return;
        const auto stored = recoveryKey();
        if (!stored) {
            Future<bool> asked = checkHomeserverHasSecretStorage();
            const bool hasVault = co_await guarded(this, asked);
            if (m_e2eeStopped)
                co_return;
            m_hasSecretStorage = hasVault;
            // With a vault on the server the user is asked for its key (status recovery).
            if (!hasVault) {
                qCDebug(lcChatService).noquote() << logging::text("CHAT: E2EE: Generating new secret storage vault...");
                std::exception_ptr setupFailure;
                try {
                    Future<void> made = makeVault(false);
                    co_await guarded(this, made);
                } catch (...) {
                    setupFailure = std::current_exception();
                }
                if (m_e2eeStopped)
                    co_return;
                if (!setupFailure) {
                    qCDebug(lcChatService).noquote()
                        << logging::text("CHAT: E2EE: New secret storage vault generated successfully.");
                } else if (corelink::NativeCoreException::codeOf(setupFailure)
                           == corelink::NativeCoreErrorCode::ExistingBackupFound) {
                    qCDebug(lcChatService).noquote() << logging::text(
                        "CHAT: E2EE: Server has an existing backup but no SSS vault. Prompting user for Recovery Key.");
                    m_hasSecretStorage = true;
                } else {
                    std::rethrow_exception(setupFailure);
                }
            }
        } else {
            Future<bool> local = hasLocalE2eeKeys();
            const bool keysHere = co_await guarded(this, local);
            if (m_e2eeStopped)
                co_return;
            if (!keysHere) {
                qCDebug(lcChatService).noquote() << logging::text("CHAT: E2EE: Restoring secret storage...");
                // As stored, in display form: the core reads the letters and digits.
                Future<void> restored = restoreE2eeVaultWithRecoveryKey(*stored);
                co_await guarded(this, restored);
                if (m_e2eeStopped)
                    co_return;
            }
            m_hasSecretStorage = true;
            m_localKeysReady = true;
            if (!keysHere)
                qCDebug(lcChatService).noquote() << logging::text("CHAT: E2EE: Secret storage restored successfully.");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_e2eeStopped)
        co_return;
    if (failure) {
        qCCritical(lcChatService).noquote()
            << logging::text("E2EE: Failed to initialize E2EE. Exception: " + errorText(failure));
        qCCritical(lcChatService).noquote() << logging::text("E2EE: Stack trace:");
        trackFailure("encryption_failed");
        m_e2eeInitialized.setError("Encryption setup failed: " + QString::fromStdString(errorText(failure)));
    }
    m_e2eeInitialized.setAndNotify(true);
    completeE2eeReady();
}

Future<void> ChatEncryption::makeVault(bool force)
{
    Future<QString> made = generateE2eeRecoveryVault(force);
    const QString key = co_await guarded(this, made);
    if (m_e2eeStopped)
        co_return;
    setRecoveryKey(key);
    m_hasSecretStorage = true;
    m_localKeysReady = true;
    setRecoveryKeyNeedsConfirmation(true);
}

Future<void> ChatEncryption::loadLocalRecoveryKeyFromStorage(bool waitIfMissing)
{
    if (m_localKeysReady || m_loadingRecoveryKey)
        co_return;
    m_loadingRecoveryKey = true;
    try {
        Future<std::optional<std::string>> first = m_deps.core().getBackupDecryptionKey();
        auto key = co_await guarded(this, first);
        for (int more = 0; !key && waitIfMissing && more < kExtraKeyLookups; ++more) {
            if (m_e2eeStopped)
                co_return;
            Future<void> paused = async::delay(kKeyLookupPause);
            co_await guarded(this, paused);
            if (m_e2eeStopped)
                co_return;
            Future<std::optional<std::string>> again = m_deps.core().getBackupDecryptionKey();
            key = co_await guarded(this, again);
        }
        if (m_e2eeStopped)
            co_return;
        if (key) {
            setRecoveryKey(QString::fromStdString(*key));
            m_hasSecretStorage = true;
            m_localKeysReady = true;
            // Holding the backup key makes the keys usable here; whether this device is
            // verified is the core's answer alone.
            Future<bool> asked = isDeviceVerified();
            const bool verified = co_await guarded(this, asked);
            if (m_e2eeStopped)
                co_return;
            if (m_deps.setDeviceVerified)
                m_deps.setDeviceVerified(verified);
            m_e2eeInitialized.setAndNotify(true);
            qCDebug(lcChatService).noquote()
                << logging::text("CHAT: E2EE: The homeserver backup key was found in the chat engine's local store.");
            retryDecryptionDetached("E2EE: Failed to retryDecryption after key sync: ");
        }
    } catch (...) {
        qCCritical(lcChatService).noquote() << logging::text(
            "E2EE: Could not take the recovery key over from the chat engine's local store", std::current_exception());
    }
    m_loadingRecoveryKey = false;
}

void ChatEncryption::retryDecryptionDetached(std::string failureLine)
{
    Future<void> retried = m_deps.core().retryDecryption();
    retried.onComplete([retried, failureLine = std::move(failureLine)] {
        if (retried.hasError())
            qCCritical(lcChatService).noquote() << logging::text(failureLine + errorText(retried.error()));
    });
}

Future<void> ChatEncryption::restoreEncryptionWithRecoveryKey(QString typedKey)
{
    const auto cleaned = RecoveryKey::fromUserInput(stdText(typedKey));
    qCDebug(lcChatService).noquote() << logging::text(
        "CHAT: E2EE: Attempting manual restore with recovery key (length: " + std::to_string(cleaned.size()) + ")...");
    Future<void> restored = restoreE2eeVaultWithRecoveryKey(QString::fromStdString(cleaned));
    co_await guarded(this, restored);
    if (m_e2eeStopped)
        co_return;
    // Only a key the core accepted is kept.
    setRecoveryKey(QString::fromStdString(cleaned));
    m_hasSecretStorage = true;
    m_localKeysReady = true;
    try {
        Future<void> retried = m_deps.core().retryDecryption();
        co_await guarded(this, retried);
    } catch (...) {
        qCCritical(lcChatService).noquote() << logging::text("E2EE: Failed to retryDecryption after manual recovery: "
                                                             + errorText(std::current_exception()));
    }
    if (m_e2eeStopped)
        co_return;
    m_e2eeInitialized.setAndNotify(true);
    qCDebug(lcChatService).noquote() << logging::text("CHAT: E2EE: Secret storage manually restored successfully.");
}

Future<void> ChatEncryption::resetEncryptionAndGenerateNewVault()
{
    qCDebug(lcChatService).noquote() << logging::text("CHAT: E2EE: Manually resetting secret storage...");
    std::exception_ptr failure;
    try {
        Future<void> made = makeVault(true);
        co_await guarded(this, made);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (corelink::NativeCoreException::codeOf(failure) == corelink::NativeCoreErrorCode::CrossSigningResetUnsupported) {
            qCCritical(lcChatService).noquote()
                << logging::text("E2EE: Cross-signing reset is not supported for this account type");
            throw RecoverableError(kResetUnsupported);
        }
        std::rethrow_exception(failure);
    }
    if (m_e2eeStopped)
        co_return;
    m_e2eeInitialized.setAndNotify(true);
    qCDebug(lcChatService).noquote() << logging::text("CHAT: E2EE: Secret storage manually reset successfully.");
}

void ChatEncryption::ensureVerificationStream()
{
    if (m_verificationRelay.isSubscribed() || m_e2eeStopped)
        return;
    try {
        m_verificationRelay.subscribe(m_deps.core().createVerificationStream(),
                                      [self = QPointer<ChatEncryption>(this)](const ChatVerificationRelay::Event& event) {
                                          if (!self || self->m_e2eeStopped
                                              || !std::holds_alternative<corelink::crypto::VerificationEvent_Done>(event))
                                              return;
                                          // The other device shares the backup key once it trusts this one.
                                          async::detach(
                                              [](ChatEncryption* self) -> Future<void> {
                                                  Future<void> looked = self->loadLocalRecoveryKeyFromStorage(true);
                                                  co_await guarded(self, looked);
                                                  if (self->m_e2eeStopped)
                                                      co_return;
                                                  try {
                                                      Future<void> retried = self->m_deps.core().retryDecryption();
                                                      co_await retried;
                                                  } catch (...) {
                                                      qCCritical(lcChatService).noquote() << logging::text(
                                                          "E2EE: Failed to retryDecryption after verification done: "
                                                          + errorText(std::current_exception()));
                                                  }
                                              }(self),
                                              "E2EE: key look-up after verification");
                                      });
    } catch (...) {
        qCCritical(lcChatService).noquote()
            << logging::text("E2EE VERIFICATION: Failed to create verification stream", std::current_exception());
    }
}

ChatVerificationRelay& ChatEncryption::verificationEvents()
{
    ensureVerificationStream();
    return m_verificationRelay;
}

Future<QString> ChatEncryption::startDeviceVerification(QString userId, QString deviceId)
{
    ensureVerificationStream();
    Future<std::string> started = m_deps.core().startVerification(stdText(userId), stdText(deviceId));
    co_return QString::fromStdString(co_await started);
}

Future<void> ChatEncryption::acceptIncomingDeviceVerification(QString userId, QString flowId)
{
    ensureVerificationStream();
    return m_deps.core().acceptVerification(stdText(userId), stdText(flowId));
}

Future<QStringList> ChatEncryption::fetchDeviceVerificationEmojis(QString userId, QString flowId)
{
    Future<std::vector<std::string>> fetched = m_deps.core().getVerificationEmojis(stdText(userId), stdText(flowId));
    const auto emojis = co_await fetched;
    QStringList out;
    for (const auto& emoji : emojis)
        out.push_back(QString::fromStdString(emoji));
    co_return out;
}

Future<void> ChatEncryption::confirmDeviceVerificationEmojiMatch(QString userId, QString flowId)
{
    return m_deps.core().confirmVerification(stdText(userId), stdText(flowId));
}

Future<void> ChatEncryption::cancelDeviceVerification(QString userId, QString flowId)
{
    return m_deps.core().cancelVerification(stdText(userId), stdText(flowId));
}

Future<std::vector<corelink::crypto::DeviceInfo>> ChatEncryption::getDevicesForUser(QString userId)
{
    return m_deps.core().getDevicesForUser(stdText(userId));
}

ChatEncryption::ChatEncryption(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

ChatEncryption::~ChatEncryption() = default;

void ChatEncryption::trackFailure(const std::string& reason)
{
    if (m_deps.trackFailure)
        m_deps.trackFailure(reason);
}

void ChatEncryption::startAfterSync()
{
    if (!m_deps.startsOnSync) {
        endE2eeStart();
        return;
    }
    Future<void> started = initializeE2EE();
    started.onComplete([self = QPointer<ChatEncryption>(this), started] {
        if (!self)
            return;
        if (started.hasError())
            self->fail(QString::fromStdString(errorText(started.error())), "encryption_failed");
        else
            self->endE2eeStart();
    });
}

void ChatEncryption::restartAfterLateEngine()
{
    m_e2eeInitialized.setError(std::nullopt);
    m_e2eeInitialized.setValue(false);
    startAfterSync();
}

void ChatEncryption::onRoomsSynced()
{
    if (m_deps.startsOnSync && !m_localKeysReady)
        async::detach(loadLocalRecoveryKeyFromStorage(), "E2EE: key look-up");
}

void ChatEncryption::endE2eeStart()
{
    m_e2eeInitialized.setValue(true);
    completeE2eeReady();
}

void ChatEncryption::fail(const QString& text, const std::string& reason)
{
    qCCritical(lcChatService).noquote() << logging::text("E2EE: " + text.toStdString());
    trackFailure(reason);
    m_e2eeInitialized.setError(text);
    m_e2eeInitialized.setAndNotify(true);
    completeE2eeReady();
}

void ChatEncryption::clearError()
{
    m_e2eeInitialized.setError(std::nullopt);
}

Future<void> ChatEncryption::prepareForNetwork(Network& network)
{
    QString server;
    ChatRepository& repository = m_deps.repository();
    const auto user = repository.userId();
    if (user && user->contains(QLatin1Char(':'))) {
        server = user->section(QLatin1Char(':'), 1);
    } else {
        server = repository.homeserverUri().host();
        if (server.isEmpty())
            server = network.api().baseUri().host();
    }
    QString bot;
    if (!network.bridges().empty() && network.bridges().front().bridgeBot)
        bot = *network.bridges().front().bridgeBot;
    if (bot.isEmpty())
        bot = QStringLiteral("@") + network.id() + QStringLiteral("bot:") + server;
    Future<void> prepared = prepareForBridgeConnection(bot);
    co_await prepared;
}

Future<void> ChatEncryption::prepareForBridgeConnection(QString botUserId)
{
    Future<void> ready = e2eeReady();
    try {
        co_await ready;
    } catch (...) {
        // Ready either way: a failed encryption start still lets the login go on.
    }
    try {
        Future<void> uploaded = m_deps.core().ensureKeysUploaded();
        co_await uploaded;
        if (!botUserId.isEmpty()) {
            Future<void> session = m_deps.core().ensureSessionForUser(botUserId.toStdString());
            co_await session;
        }
    } catch (...) {
        qCCritical(lcChatService).noquote()
            << logging::text("E2EE: Failed to prepare bridge connection: " + errorText(std::current_exception()));
    }
}

} // namespace pellum::chat
