#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

class Reader;

//! The core's in-memory encryption account: secret storage, key backup, devices and
//! verification flows. Tests script the server side and the other device; the program
//! drives this device through the calls. Every handler answers one reply frame.
class CryptoState
{
public:
    struct Device
    {
        std::string userId;
        std::string deviceId;
        std::optional<std::string> displayName;
        bool isVerified = false;
        bool isCrossSigned = false;
    };
    struct Status
    {
        bool secretStorage;
        bool serverBackup;
        std::optional<std::string> localKey;
        bool verified;
        uint32_t pendingKeys;
        int32_t retries;
        bool keysUploaded;
        std::vector<std::string> sessions;
    };
    enum class PeerAction { Accept = 0, Confirm = 1, Cancel = 2 };

    //! Runs the crypto call \a id; nullopt when \a id is not one of them.
    std::optional<std::vector<uint8_t>> handle(int32_t id, Reader& r);

    // The server side and the other device, as tests script them.
    void setAccount(std::string userId, bool secretStorage, bool serverBackup, bool resetSupported,
                    std::optional<std::string> recoveryKey);
    void setLocalKey(std::optional<std::string> key);
    void setVerified(bool verified);
    void setPendingKeys(uint32_t count);
    void addDevice(Device device);
    //! Another device asks this one for approval; the new flow's id.
    std::string incomingRequest(const std::string& userId, const std::string& deviceId);
    //! The other device acts on a flow; false for an unknown flow or an action out of turn.
    bool peer(const std::string& flowId, PeerAction action, const std::string& reason);
    Status status();
    void reset();
    //! Posts an event of the homeserver's verification flows to the open stream, if any.
    void emitEvent(int32_t tag, const std::vector<std::string>& fields);
    //! Ends the open verification stream, with \a error when given; false when none is open.
    bool endStream(const std::optional<std::string>& error);

private:
    enum class FlowState { Requested, Ready, Done, Cancelled };
    struct Flow
    {
        std::string userId;
        std::string deviceId;
        bool incoming = false;
        FlowState state = FlowState::Requested;
        bool confirmedHere = false;
        bool confirmedThere = false;
    };

    std::vector<uint8_t> setupSecretStorage(bool force);
    std::vector<uint8_t> restoreSecretStorage(const std::string& key);
    std::vector<uint8_t> flushBackupKeys();
    std::vector<uint8_t> devicesOf(const std::string& userId);
    std::vector<uint8_t> openStream(const std::string& sink);
    std::vector<uint8_t> startVerification(const std::string& userId, const std::string& deviceId);
    std::vector<uint8_t> flowCall(int32_t id, const std::string& userId, const std::string& flowId);
    std::vector<uint8_t> emojis(const Flow& flow, const std::string& flowId) const;
    std::string newFlowId();
    void finishIfBothConfirmed(const std::string& flowId, Flow& flow);
    //! Posts a verification event to the open stream, if any.
    void emit(int32_t tag, const std::vector<std::string>& fields);

    std::mutex m_mutex;
    std::string m_userId;
    bool m_secretStorage = false;
    bool m_serverBackup = false;
    bool m_resetSupported = true;
    std::optional<std::string> m_serverKey;
    std::optional<std::string> m_localKey;
    bool m_verified = false;
    uint32_t m_pendingKeys = 0;
    int32_t m_retries = 0;
    bool m_keysUploaded = false;
    std::vector<std::string> m_sessions;
    std::vector<Device> m_devices;
    std::map<std::string, Flow> m_flows;
    uint64_t m_flowCounter = 0;
    std::optional<int64_t> m_streamPort;
};

//! Twelve groups of four, as recovery keys are shown.
std::string groupedKey(const std::string& plain);
//! The ASCII letters and digits of \a text.
std::string keyLetters(const std::string& text);

} // namespace varnel
