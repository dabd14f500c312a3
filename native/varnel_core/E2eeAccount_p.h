#pragma once

// The state shared by E2eeAccount's two source files.

#include "native/varnel_core/CryptoCallIds.h"
#include "native/varnel_core/CryptoPrimitives.h"
#include "native/varnel_core/E2eeAccount.h"
#include "native/varnel_core/VarnelCoreAbi.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace varnel {

namespace e2ee {

using namespace cryptocalls;

//! A failure whose text already starts with its code word, of a kind the program may act
//! on (VC_ERROR_KIND_*).
class E2eeError : public std::runtime_error
{
public:
    explicit E2eeError(const std::string& message, int32_t kind = VC_ERROR_KIND_OTHER)
        : std::runtime_error(message), m_kind(kind)
    {
    }
    int32_t kind() const { return m_kind; }

private:
    int32_t m_kind;
};

//! The signed part of a JSON object: without "signatures" and "unsigned", keys sorted.
std::string canonicalJson(nlohmann::json value);
void signJson(nlohmann::json& value, const std::string& userId, const std::string& keyId, const crypto::Bytes& seed);
bool signedBy(const nlohmann::json& value, const std::string& userId, const std::string& keyId,
              const std::string& publicKey);
//! The ed25519 key of a cross-signing key object.
std::optional<std::string> publicKeyOf(const nlohmann::json& crossSigningKey);
//! Whether a keys/query answer shows \a deviceId signed by its user's self-signing key,
//! that key by the master key, and the master key is \a trustedMaster when given.
bool crossSigned(const nlohmann::json& query, const std::string& userId, const std::string& deviceId,
                 const std::optional<std::string>& trustedMaster);

} // namespace e2ee

struct E2eeAccount::Identity
{
    crypto::KeyPair ed25519;
    crypto::KeyPair curve25519;
    bool uploaded = false;
    std::optional<crypto::Bytes> master;
    std::optional<crypto::Bytes> selfSigning;
    std::optional<crypto::Bytes> userSigning;
    std::optional<crypto::Bytes> secretStorageKey;
    std::optional<crypto::Bytes> backupKey;
    std::optional<std::string> backupVersion;
    //! The account's master key (unpadded base64) as this device trusts it.
    std::optional<std::string> trustedMaster;
};

struct E2eeAccount::Flow
{
    enum class Stage { Requested, Ready, Started, Accepted, KeysExchanged, Done, Cancelled };

    std::string id;
    //! The other device.
    std::string userId;
    std::string deviceId;
    bool weRequested = false;
    bool weStarted = false;
    Stage stage = Stage::Requested;
    std::string startCanonical;
    std::string commitment;
    crypto::KeyPair ephemeral;
    std::string theirKey;
    crypto::Bytes shared;
    std::vector<std::string> emojis;
    std::optional<nlohmann::json> theirMac;
    bool confirmedHere = false;
    bool macChecked = false;
    bool doneSent = false;
    bool doneReceived = false;
    uint64_t generation = 0;

    bool over() const { return stage == Stage::Done || stage == Stage::Cancelled; }
};

} // namespace varnel
