#pragma once

#include "native/varnel_core/Executor.h"
#include "native/varnel_core/SyncBackend.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varnel {

class MatrixHttp;

//! \brief Where the encryption account keeps its state between runs (matrix.sqlite's
//! crypto store). Values are opaque texts; the store seals the secret ones.
class E2eeStore
{
public:
    virtual ~E2eeStore() = default;
    virtual std::optional<std::string> load(const std::string& key) = 0;
    virtual void save(const std::string& key, const std::string& value) = 0;
};

//! \brief This device's end-to-end-encryption account on the homeserver: its device keys,
//! secret storage and key backup, cross-signing, the devices of users and interactive
//! SAS verification over to-device messages.
//!
//! Every call and every to-device event runs on the account's own thread, in order, so
//! its state needs no lock; requests to the homeserver are made from there too.
class E2eeAccount
{
public:
    //! Posts a verification event (the stream's tag and its texts).
    using Emit = std::function<void(int32_t tag, std::vector<std::string> fields)>;
    struct Options
    {
        //! A flow with no message from the other side for this long is cancelled (m.timeout).
        std::chrono::milliseconds flowTimeout{std::chrono::minutes(10)};
    };

    E2eeAccount(SyncParams account, std::shared_ptr<E2eeStore> store, Emit emit, Options options);
    ~E2eeAccount();
    E2eeAccount(const E2eeAccount&) = delete;
    E2eeAccount& operator=(const E2eeAccount&) = delete;

    //! Whether \a id is one of the calls this account answers.
    static bool handles(int32_t id);
    //! Runs call \a id with its \a request on the account's thread and posts the reply to \a port.
    void call(int32_t id, int64_t port, std::vector<uint8_t> request);
    //! The to-device events of a sync response (its "to_device.events").
    void toDevice(const nlohmann::json& events);
    //! Stops the thread; requests in flight fail.
    void stop();

    const SyncParams& account() const { return m_account; }

    // Defined in E2eeAccount_p.h.
    struct Flow;
    struct Identity;

private:

    std::vector<uint8_t> run(int32_t id, const std::vector<uint8_t>& request);
    void post(std::chrono::milliseconds delay, std::function<void()> task);
    MatrixHttp& http();
    //! Loads or makes this device's keys and uploads them once: the first call after a sync start
    //! that needs the homeserver does (the chat service makes one at every start).
    void ensureDeviceKeys();
    void loadIdentity();
    void saveIdentity();
    void saveVerifiedDevices();

    std::vector<uint8_t> setupSecretStorage(bool force);
    std::vector<uint8_t> restoreSecretStorage(const std::string& key);
    std::vector<uint8_t> backupKey();
    std::vector<uint8_t> flushBackupKeys();
    std::vector<uint8_t> devicesOf(const std::string& userId);
    bool hasSecretStorage();
    bool ownDeviceVerified();
    //! Signs this device (or \a deviceId) with the self-signing key and uploads the signature.
    void crossSignDevice(const std::string& deviceId);
    //! Uploads new cross-signing keys, answering the authentication a reset asks for.
    void uploadCrossSigning(const nlohmann::json& body);
    std::optional<nlohmann::json> accountData(const std::string& type);
    void putAccountData(const std::string& type, const nlohmann::json& content);
    //! The current key-backup version; none when the account has no backup.
    std::optional<nlohmann::json> currentBackup();
    nlohmann::json queryKeys(const std::string& userId);

    // Verification (E2eeVerification.cpp).
    std::vector<uint8_t> startVerification(const std::string& userId, const std::string& deviceId);
    std::vector<uint8_t> flowCall(int32_t id, const std::string& userId, const std::string& flowId);
    void onToDevice(const nlohmann::json& event);
    void onRequest(const std::string& sender, const nlohmann::json& content);
    void onReady(Flow& flow, const nlohmann::json& content);
    void onStart(Flow& flow, const nlohmann::json& content);
    void onAccept(Flow& flow, const nlohmann::json& content);
    void onKey(Flow& flow, const nlohmann::json& content);
    void onMac(Flow& flow, const nlohmann::json& content);
    void onDone(Flow& flow);
    void sendToDevice(const Flow& flow, const std::string& type, nlohmann::json content);
    void computeSas(Flow& flow);
    void sendMac(Flow& flow);
    //! Checks the other side's MAC once this side has confirmed; cancels on a mismatch.
    void checkMac(Flow& flow);
    void finishIfDone(Flow& flow);
    void cancelFlow(Flow& flow, const std::string& code, bool tellPeer);
    void touch(Flow& flow);

    SyncParams m_account;
    std::shared_ptr<E2eeStore> m_store;
    Emit m_emit;
    Options m_options;
    //! Set by stop: nothing is started on the thread again.
    std::atomic<bool> m_stopped{false};
    Executor m_thread;
    std::unique_ptr<MatrixHttp> m_http;
    std::unique_ptr<Identity> m_identity;
    bool m_keysUploaded = false;
    std::set<std::string> m_verifiedDevices;
    std::map<std::string, std::unique_ptr<Flow>> m_flows;
    uint64_t m_txnCounter = 0;
};

} // namespace varnel
