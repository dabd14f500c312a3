#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! \brief The stand-in core's controls for encryption accounts, verification peers and
//! contacts (same library file as StandInControl).
class ModuleControl
{
public:
    struct CryptoStatus
    {
        bool secretStorage;
        bool keyBackup;
        std::optional<std::string> localKey;
        bool verified;
        int32_t pendingKeys;
        int32_t retries;
        bool keysUploaded;
        std::vector<std::string> sessions;
    };
    enum class Peer { Accept = 0, Confirm = 1, Cancel = 2 };

    static void setAccount(const std::string& userId, bool secretStorage, bool keyBackup, bool resetSupported,
                           const std::optional<std::string>& recoveryKey);
    static void setLocalKey(const std::optional<std::string>& key);
    static void setVerified(bool verified);
    static void setPendingKeys(int32_t count);
    static void addDevice(const std::string& userId, const std::string& deviceId,
                          const std::optional<std::string>& name, bool verified, bool crossSigned);
    static CryptoStatus cryptoStatus();
    static std::string verificationRequest(const std::string& userId, const std::string& deviceId);
    static bool peer(const std::string& flowId, Peer action, const std::string& reason = {});
    //! Ends the core's open verification stream (failed with \a error when given).
    static bool endVerificationStream(const std::optional<std::string>& error = std::nullopt);
    //! Runs SQL on the core's own app.sqlite connection under its write turn; "" or the error.
    static std::string coreExec(const std::string& sql);
    static int64_t phonebookPuller();
    static std::vector<std::string> syncedContacts(const std::string& organisationUid);
};

} // namespace pellum::test
