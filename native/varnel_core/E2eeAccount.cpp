// This device's encryption account: device keys, secret storage, key backup and
// cross-signing over the client-server API. Verification flows are in E2eeVerification.cpp.
#include "native/varnel_core/E2eeAccount.h"

#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/CryptoState.h"
#include "native/varnel_core/E2eeAccount_p.h"
#include "native/varnel_core/MatrixHttp.h"
#include "native/varnel_core/Runtime.h"
#include "native/varnel_core/SecretStorage.h"

#include <nlohmann/json.hpp>

namespace varnel {

using nlohmann::json;
using namespace crypto;
using namespace e2ee;

namespace {

// Keeps one device's encryption identity and answers numbered calls about it. call wraps run in a
// task for the account's thread; run makes sure the identity is loaded, and for most calls
// uploaded, then hands the request to a handler that talks to the homeserver through http and
// returns reply bytes for the caller's port. The handlers share m_identity, which loadIdentity
// fills and saveIdentity writes back as one JSON text. setupSecretStorage creates the
// cross-signing, backup and storage keys; restoreSecretStorage recovers them from a recovery key.
// The e2ee functions sign and check the JSON objects both depend on.
constexpr const char* kIdentityKey = "e2ee_account";
constexpr const char* kBackupAlgorithm = "m.megolm_backup.v1.curve25519-aes-sha2";
constexpr const char* kDefaultKeyType = "m.secret_storage.default_key";
// The order matters: setupSecretStorage pairs these names with its private keys by index, and
// restoreSecretStorage reads the results back as 0 master, 1 self-signing, 2 user-signing and 3
// backup. A new name needs a matching entry in both.
const char* const kSecretNames[] = {"m.cross_signing.master", "m.cross_signing.self_signing",
                                    "m.cross_signing.user_signing", "m.megolm_backup.v1"};

std::string accountDataPath(const std::string& userId, const std::string& type)
{
    return "/_matrix/client/v3/user/" + MatrixHttp::segment(userId) + "/account_data/" + MatrixHttp::segment(type);
}

// Passes an absent value through, so saveIdentity can leave its field out.
std::optional<std::string> b64(const std::optional<Bytes>& bytes)
{
    return bytes ? std::optional(base64Unpadded(*bytes)) : std::nullopt;
}

// A missing field and one that is not a string both give none, so the caller decides whether that
// is an error: loadIdentity requires the two device keys and accepts the absence of the others.
std::optional<Bytes> unb64(const json& j, const char* key)
{
    if (!j.contains(key) || !j[key].is_string())
        return std::nullopt;
    return fromBase64(j[key].get<std::string>());
}

json crossSigningKey(const std::string& userId, const char* usage, const std::string& publicKey)
{
    // The inner braces decide the JSON shape: usage becomes an array of one string, while keys
    // becomes an object. For usage "master" and key P the result holds "usage":["master"] and
    // "keys":{"ed25519:P":"P"}.
    return {{"user_id", userId}, {"usage", {usage}}, {"keys", {{"ed25519:" + publicKey, publicKey}}}};
}

} // namespace

namespace e2ee {

// Works on its own copy, so the caller's object keeps its signatures. The library stores object
// keys sorted and dump adds no spaces: {"b":1,"a":2,"signatures":{}} becomes {"a":2,"b":1}. The
// erasing is at the top level only; a nested field with one of these names stays in the signed
// text.
std::string canonicalJson(json value)
{
    value.erase("signatures");
    value.erase("unsigned");
    return value.dump();
}

// Adds a signature beside those already there. As the signed text leaves signatures out, a second
// signer covers the same text as the first; setupSecretStorage relies on this to sign the backup's
// auth data with two keys.
void signJson(json& value, const std::string& userId, const std::string& keyId, const Bytes& seed)
{
    value["signatures"][userId][keyId] = base64Unpadded(ed25519Sign(seed, canonicalJson(value)));
}

bool signedBy(const json& value, const std::string& userId, const std::string& keyId, const std::string& publicKey)
{
    const auto sigs = value.value("signatures", json::object());
    // Each level is checked before it is indexed, because indexing a const JSON object with a
    // missing key is undefined in this library. An absent or misshapen signature thus counts as
    // not signed.
    if (!sigs.contains(userId) || !sigs[userId].is_object() || !sigs[userId].contains(keyId)
        || !sigs[userId][keyId].is_string())
        return false;
    const auto signature = fromBase64(sigs[userId][keyId].get<std::string>());
    const auto key = fromBase64(publicKey);
    // Either text failing to decode gives false before the verification is tried.
    return signature && key && ed25519Verify(*key, canonicalJson(value), *signature);
}

std::optional<std::string> publicKeyOf(const json& crossSigningKey)
{
    if (!crossSigningKey.is_object() || !crossSigningKey.contains("keys") || !crossSigningKey["keys"].is_object())
        return std::nullopt;
    // Returns the value, not the part of the id after the colon. With several ed25519 entries the
    // first in sorted key order wins.
    for (const auto& [id, value] : crossSigningKey["keys"].items())
        if (id.rfind("ed25519:", 0) == 0 && value.is_string())
            return value.get<std::string>();
    return std::nullopt;
}

bool crossSigned(const json& query, const std::string& userId, const std::string& deviceId,
                 const std::optional<std::string>& trustedMaster)
{
    // Each lookup falls back to an empty object or null, so a user or device absent from the
    // answer ends in the false below and not in an exception.
    const auto master = query.value("master_keys", json::object()).value(userId, json());
    const auto self = query.value("self_signing_keys", json::object()).value(userId, json());
    const auto device = query.value("device_keys", json::object()).value(userId, json::object()).value(deviceId, json());
    const auto masterKey = publicKeyOf(master);
    const auto selfKey = publicKeyOf(self);
    if (!masterKey || !selfKey || device.is_null())
        return false;
    // Without a trusted master key the chain is checked only against the master key in the answer
    // itself, which shows that it is consistent but not whose it is. A caller that needs more must
    // pass the key it trusts.
    if (trustedMaster && *trustedMaster != *masterKey)
        return false;
    // Follows the chain downwards: the master key must have signed the self-signing key object,
    // and that key the device object. Signature ids are built from the public keys, so master key
    // M is looked up as "ed25519:M".
    return signedBy(self, userId, "ed25519:" + *masterKey, *masterKey)
           && signedBy(device, userId, "ed25519:" + *selfKey, *selfKey);
}

} // namespace e2ee

// Loads and sends nothing; the identity and the HTTP client are made by the first task that needs
// them.
E2eeAccount::E2eeAccount(SyncParams account, std::shared_ptr<E2eeStore> store, Emit emit, Options options)
    : m_account(std::move(account)), m_store(std::move(store)), m_emit(std::move(emit)), m_options(options)
{
}

E2eeAccount::~E2eeAccount()
{
    // Must come before the members are destroyed: m_identity, m_http and m_flows are declared
    // after m_thread and so go first, while a running task could still use them through this.
    stop();
}

void E2eeAccount::stop()
{
    // Set first, so that a task still running cannot queue more work through post while the thread
    // is being stopped.
    m_stopped = true;
    if (m_http)
        m_http->cancel();
    m_thread.stop();
}

void E2eeAccount::post(std::chrono::milliseconds delay, std::function<void()> task)
{
    // An executor starts its thread again on a post; a stopped account must not.
    if (!m_stopped)
        m_thread.post(delay, std::move(task));
}

// Must list the same ids as the switch in run: one missing here is not recognised as this
// account's, and one missing there gets a panic reply.
bool E2eeAccount::handles(int32_t id)
{
    switch (id) {
    case kAccept: case kCancel: case kConfirm: case kEnsureKeys: case kEnsureSession: case kFlush: case kBackupKey:
    case kDevices: case kEmojis: case kHasStorage: case kOwnVerified: case kRestore: case kRetry: case kSetup:
    case kStart:
        return true;
    default:
        return false;
    }
}

void E2eeAccount::call(int32_t id, int64_t port, std::vector<uint8_t> request)
{
    // Answered directly, since post drops tasks after a stop and the caller would otherwise get no
    // reply on its port.
    if (m_stopped) {
        Runtime::post(port, errorFrame("e2ee_stopped: the encryption account has stopped"));
        return;
    }
    post({}, [this, id, port, request = std::move(request)] {
        std::vector<uint8_t> reply;
        // Failures become reply frames here, so handlers can throw freely. E2eeError has to be
        // caught before std::exception, its base, or its kind would be lost and the program could
        // not tell such failures apart.
        try {
            reply = run(id, request);
        } catch (const WireError& e) {
            reply = panicFrame(std::string("bad arguments: ") + e.what());
        } catch (const E2eeError& e) {
            reply = errorFrame(e.kind(), e.what());
        } catch (const std::exception& e) {
            reply = errorFrame(std::string("e2ee_failed: ") + e.what());
        }
        Runtime::post(port, reply);
    });
}

void E2eeAccount::toDevice(const json& events)
{
    if (!events.is_array())
        return;
    // Each event is copied into a task of its own, so it outlives the caller's JSON and a failing
    // one does not keep the later ones from running.
    for (const auto& event : events)
        post({}, [this, event] {
            try {
                onToDevice(event);
            } catch (const std::exception&) {
                // A message that cannot be acted on changes nothing; its flow times out.
            }
        });
}

std::vector<uint8_t> E2eeAccount::run(int32_t id, const std::vector<uint8_t>& request)
{
    Reader r(request);
    // What this device holds answers without the homeserver; everything else first makes
    // sure that the homeserver has this device's keys.
    if (id == kBackupKey || id == kRetry) {
        if (!m_identity)
            loadIdentity();
    } else {
        ensureDeviceKeys();
    }
    switch (id) {
    case kAccept: case kCancel: case kConfirm: case kEmojis: {
        // The arguments are read in separate statements because the reader moves forward with each
        // read, and C++ does not fix the order in which function arguments are evaluated.
        auto userId = r.str();
        auto flowId = r.str();
        return flowCall(id, userId, flowId);
    }
    case kStart: {
        auto userId = r.str();
        auto deviceId = r.str();
        return startVerification(userId, deviceId);
    }
    case kSetup:
        return setupSecretStorage(r.boolean());
    case kRestore:
        return restoreSecretStorage(r.str());
    case kFlush:
        return flushBackupKeys();
    case kBackupKey:
        return backupKey();
    case kDevices:
        return devicesOf(r.str());
    case kHasStorage:
        return boolFrame(hasSecretStorage());
    case kOwnVerified:
        return boolFrame(ownDeviceVerified());
    case kRetry:
    // Nothing is left to do: for kEnsureKeys the work was done by ensureDeviceKeys above, for
    // kRetry by loading the identity.
    case kEnsureKeys:
        return valueFrame();
    case kEnsureSession: {
        const auto userId = r.str();
        // A check of the form only: "@a:b", with four characters, is the shortest id that passes.
        if (userId.size() < 4 || userId[0] != '@' || userId.find(':') == std::string::npos)
            return errorFrame("invalid_user_id: not a Matrix user id: " + userId);
        queryKeys(userId);
        return valueFrame();
    }
    default:
        return panicFrame("no handler for crypto call " + std::to_string(id));
    }
}

MatrixHttp& E2eeAccount::http()
{
    if (!m_http)
        m_http = std::make_unique<MatrixHttp>(m_account.homeserverUrl, m_account.accessToken);
    return *m_http;
}

void E2eeAccount::ensureDeviceKeys()
{
    if (!m_identity)
        loadIdentity();
    if (m_keysUploaded)
        return;
    auto& id = *m_identity;
    // The list of two algorithm names becomes a JSON array, while the lists made of pairs become
    // objects.
    json keys = {{"user_id", m_account.userId},
                 {"device_id", m_account.deviceId},
                 {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
                 {"keys",
                  {{"curve25519:" + m_account.deviceId, base64Unpadded(id.curve25519.publicKey)},
                   {"ed25519:" + m_account.deviceId, base64Unpadded(id.ed25519.publicKey)}}}};
    // The device signs its own keys; devicesOf leaves out devices that lack this signature.
    signJson(keys, m_account.userId, "ed25519:" + m_account.deviceId, id.ed25519.privateKey);
    http().post("/_matrix/client/v3/keys/upload", {{"device_keys", keys}});
    // Reached only when the upload did not throw, so a failed upload is tried again by the next
    // call. Saving the flag spares later runs the upload.
    m_keysUploaded = true;
    id.uploaded = true;
    saveIdentity();
}

void E2eeAccount::loadIdentity()
{
    auto id = std::make_unique<Identity>();
    const auto stored = m_store->load(kIdentityKey);
    if (!stored) {
        id->ed25519 = ed25519Generate();
        id->curve25519 = x25519Generate();
        // Has to be set before saveIdentity, which reads m_identity.
        m_identity = std::move(id);
        saveIdentity();
        return;
    }
    const auto j = json::parse(*stored);
    // The stored keys are bound to one user and device. Using them under another login would
    // publish them for a device they were not made for, so this throws and leaves the store as it
    // is.
    if (j.value("user_id", std::string()) != m_account.userId || j.value("device_id", std::string()) != m_account.deviceId)
        throw E2eeError("crypto_store_other_device: the key store belongs to another login",
                        VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE);
    const auto seed = unb64(j, "ed25519");
    const auto curve = unb64(j, "curve25519");
    if (!seed || !curve)
        throw std::runtime_error("the key store's device keys are damaged");
    id->ed25519 = ed25519FromSeed(*seed);
    id->curve25519 = x25519FromPrivate(*curve);
    id->uploaded = j.value("uploaded", false);
    id->master = unb64(j, "master");
    id->selfSigning = unb64(j, "self_signing");
    id->userSigning = unb64(j, "user_signing");
    id->secretStorageKey = unb64(j, "secret_storage_key");
    id->backupKey = unb64(j, "backup_key");
    if (j.contains("trusted_master") && j["trusted_master"].is_string())
        id->trustedMaster = j["trusted_master"].get<std::string>();
    for (const auto& d : j.value("verified_devices", json::array()))
        if (d.is_string())
            m_verifiedDevices.insert(d.get<std::string>());
    m_keysUploaded = id->uploaded;
    // Assigned last, so a throw above leaves m_identity empty and the next call loads again.
    m_identity = std::move(id);
}

void E2eeAccount::saveIdentity()
{
    const auto& id = *m_identity;
    json j = {{"user_id", m_account.userId},
              {"device_id", m_account.deviceId},
              {"ed25519", base64Unpadded(id.ed25519.privateKey)},
              {"curve25519", base64Unpadded(id.curve25519.privateKey)},
              {"uploaded", id.uploaded},
              {"verified_devices", m_verifiedDevices}};
    // Absent secrets are left out of the text, which loadIdentity reads back as none.
    // trusted_master is already base64 text and so is not encoded again. A new optional field must
    // be added here and in loadIdentity.
    for (const auto& [name, value] : {std::pair{"master", b64(id.master)}, {"self_signing", b64(id.selfSigning)},
                                      {"user_signing", b64(id.userSigning)},
                                      {"secret_storage_key", b64(id.secretStorageKey)}, {"backup_key", b64(id.backupKey)},
                                      {"trusted_master", id.trustedMaster}})
        if (value)
            j[name] = *value;
    m_store->save(kIdentityKey, j.dump());
}

std::optional<json> E2eeAccount::accountData(const std::string& type)
{
    try {
        return http().get(accountDataPath(m_account.userId, type));
    } catch (const MatrixError& e) {
        // Only 404 means that the entry does not exist. Other failures go on to the caller, so an
        // outage is not taken for an account without secret storage.
        if (e.status() == 404)
            return std::nullopt;
        throw;
    }
}

std::optional<json> E2eeAccount::currentBackup()
{
    try {
        return http().get("/_matrix/client/v3/room_keys/version");
    } catch (const MatrixError& e) {
        // The same distinction as in accountData: setupSecretStorage without force would otherwise
        // take a failed request for a missing backup and create a new one.
        if (e.status() == 404)
            return std::nullopt;
        throw;
    }
}

void E2eeAccount::putAccountData(const std::string& type, const json& content)
{
    http().put(accountDataPath(m_account.userId, type), content);
}

json E2eeAccount::queryKeys(const std::string& userId)
{
    // An empty device list asks for all devices of the user. The answer also carries the
    // cross-signing keys that crossSigned and restoreSecretStorage read.
    return http().post("/_matrix/client/v3/keys/query", {{"device_keys", {{userId, json::array()}}}});
}

bool E2eeAccount::hasSecretStorage()
{
    const auto def = accountData(kDefaultKeyType);
    if (!def || !def->contains("key") || !(*def)["key"].is_string())
        return false;
    // The default entry only names a key. With "key":"abc" the description
    // "m.secret_storage.key.abc" must exist too, or the storage could not be opened.
    return accountData("m.secret_storage.key." + (*def)["key"].get<std::string>()).has_value();
}

std::vector<uint8_t> E2eeAccount::setupSecretStorage(bool force)
{
    const auto backup = currentBackup();
    // With force both refusals are skipped and new keys replace the account's present ones.
    if (!force && backup)
        return errorFrame(VC_ERROR_KIND_EXISTING_BACKUP_FOUND,
                          "EXISTING_BACKUP_FOUND: the account already has a key backup; recover it with its key");
    if (!force && hasSecretStorage())
        return errorFrame("secret_storage_exists: the account already has secret storage");

    const auto& userId = m_account.userId;
    const auto master = ed25519Generate();
    const auto selfSigning = ed25519Generate();
    const auto userSigning = ed25519Generate();
    const auto masterPub = base64Unpadded(master.publicKey);
    const auto masterId = "ed25519:" + masterPub;
    json masterKey = crossSigningKey(userId, "master", masterPub);
    // Ties the new master key to this device; the master key then signs the other two, which gives
    // the chain that crossSigned follows.
    signJson(masterKey, userId, "ed25519:" + m_account.deviceId, m_identity->ed25519.privateKey);
    json selfKey = crossSigningKey(userId, "self_signing", base64Unpadded(selfSigning.publicKey));
    signJson(selfKey, userId, masterId, master.privateKey);
    json userKey = crossSigningKey(userId, "user_signing", base64Unpadded(userSigning.publicKey));
    signJson(userKey, userId, masterId, master.privateKey);
    // Comes before the backup and the account data, so a homeserver that refuses the new keys ends
    // the set-up with neither of them written.
    uploadCrossSigning({{"master_key", masterKey}, {"self_signing_key", selfKey}, {"user_signing_key", userKey}});

    const auto backupPair = x25519Generate();
    json authData = {{"public_key", base64Unpadded(backupPair.publicKey)}};
    signJson(authData, userId, masterId, master.privateKey);
    signJson(authData, userId, "ed25519:" + m_account.deviceId, m_identity->ed25519.privateKey);
    const auto made = http().post("/_matrix/client/v3/room_keys/version",
                                  {{"algorithm", kBackupAlgorithm}, {"auth_data", authData}});

    const auto key = randomBytes(32);
    // Letters and digits only: the id goes into account-data paths.
    std::string keyId;
    // Each random byte picks one of the 62 characters by remainder: 200 % 62 is 14, which gives
    // "O".
    for (unsigned char c : randomBytes(24))
        keyId += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[c % 62];
    const auto check = keyCheck(key);
    putAccountData("m.secret_storage.key." + keyId,
                   {{"algorithm", kSecretStorageAlgorithm}, {"iv", check.iv}, {"mac", check.mac}});
    const Bytes* secrets[] = {&master.privateKey, &selfSigning.privateKey, &userSigning.privateKey,
                              &backupPair.privateKey};
    for (std::size_t i = 0; i < std::size(kSecretNames); ++i) {
        // What is encrypted is the base64 text of the key, so restoreSecretStorage has to decode
        // once more after decrypting. The secret's name goes into the call and must be the same
        // when decrypting.
        const auto sealed = encryptSecret(key, kSecretNames[i], base64Unpadded(*secrets[i]));
        putAccountData(kSecretNames[i],
                       {{"encrypted", {{keyId, {{"iv", sealed.iv}, {"ciphertext", sealed.ciphertext}, {"mac", sealed.mac}}}}}});
    }
    // The default goes last: a set-up cut short leaves no half-made vault in use.
    putAccountData(kDefaultKeyType, {{"key", keyId}});

    // The identity changes only after the requests above have succeeded.
    auto& id = *m_identity;
    id.master = master.privateKey;
    id.selfSigning = selfSigning.privateKey;
    id.userSigning = userSigning.privateKey;
    id.secretStorageKey = key;
    id.backupKey = backupPair.privateKey;
    id.backupVersion = made.value("version", std::string());
    id.trustedMaster = masterPub;
    // Saved before the device is signed, because crossSignDevice makes requests that can throw and
    // the new private keys must be in the store by then. It also needs selfSigning set, or it
    // returns without signing.
    saveIdentity();
    crossSignDevice(m_account.deviceId);
    // The recovery key encodes the secret-storage key, not the backup's; the backup key is reached
    // through the secret stored under it.
    const auto recoveryKey = groupedKey(encodeRecoveryKey(key));
    m_emit(kBootstrapped, {userId, recoveryKey});
    return stringFrame(recoveryKey);
}

void E2eeAccount::uploadCrossSigning(const json& body)
{
    const std::string path = "/_matrix/client/v3/keys/device_signing/upload";
    // Tried first without authentication, which is enough where the homeserver asks for none. Only
    // a 401 leads to the second attempt.
    try {
        http().post(path, body);
        return;
    } catch (const MatrixError& e) {
        if (e.status() != 401)
            throw;
    }
    // A reset asks for interactive authentication; this device can only answer the
    // stage that needs no user input.
    json withAuth = body;
    withAuth["auth"] = {{"type", "m.login.dummy"}};
    try {
        http().post(path, withAuth);
    } catch (const MatrixError& e) {
        if (e.status() != 401)
            throw;
        // A second 401 gets its own kind, so the program can tell this refusal from an ordinary
        // failure.
        throw E2eeError("CROSS_SIGNING_RESET_UNSUPPORTED: the homeserver wants an authentication for the reset "
                        "that this device cannot give",
                        VC_ERROR_KIND_CROSS_SIGNING_RESET_UNSUPPORTED);
    }
}

std::vector<uint8_t> E2eeAccount::restoreSecretStorage(const std::string& text)
{
    const auto key = decodeRecoveryKey(text);
    // The key itself never goes into a message.
    if (!key)
        return errorFrame("invalid_recovery_key: this is not a recovery key (its length, prefix or check digit is wrong)");
    auto& id = *m_identity;
    const auto def = accountData(kDefaultKeyType);
    if (!def || !def->contains("key")) {
        // An account with only a key backup: its recovery key is the backup's own key.
        const auto backup = currentBackup();
        if (!backup)
            return errorFrame("no_secret_storage: the account has neither secret storage nor a key backup");
        const auto wanted = backup->value("auth_data", json::object()).value("public_key", std::string());
        // The private key is checked by deriving its public half and comparing that with the one
        // the backup publishes, so a key for something else is refused before it is stored.
        if (base64Unpadded(x25519FromPrivate(*key).publicKey) != wanted)
            return errorFrame("invalid_recovery_key: the recovery key does not open this account's key backup");
        id.backupKey = *key;
        id.backupVersion = backup->value("version", std::string());
        saveIdentity();
        return valueFrame();
    }
    const auto keyId = (*def)["key"].get<std::string>();
    const auto description = accountData("m.secret_storage.key." + keyId);
    // Checked before any secret is opened, so a wrong key is reported as such and not as damaged
    // storage.
    if (!description || !keyMatchesCheck(*key, description->value("iv", std::string()), description->value("mac", std::string())))
        return errorFrame("invalid_recovery_key: the recovery key does not open this account's key backup");
    std::optional<Bytes> opened[std::size(kSecretNames)];
    for (std::size_t i = 0; i < std::size(kSecretNames); ++i) {
        const auto stored = accountData(kSecretNames[i]);
        // A secret that was never stored is skipped, but one that fails to decrypt ends the
        // restore. The identity is still untouched at that point.
        if (!stored)
            continue;
        const auto entry = stored->value("encrypted", json::object()).value(keyId, json::object());
        const auto plain = decryptSecret(*key, kSecretNames[i],
                                         {entry.value("iv", std::string()), entry.value("ciphertext", std::string()),
                                          entry.value("mac", std::string())});
        if (!plain)
            return errorFrame(std::string("secret_storage_damaged: the secret ") + kSecretNames[i]
                              + " does not decrypt with the recovery key");
        opened[i] = fromBase64(*plain);
    }
    const auto query = queryKeys(m_account.userId);
    const auto serverMaster =
        publicKeyOf(query.value("master_keys", json::object()).value(m_account.userId, json()));
    // The cross-signing keys are taken over only if the stored master key yields the public key
    // the homeserver now shows. Otherwise, as when the account's keys were replaced without
    // updating the storage, those held stay as they were, and the storage and backup keys are
    // still kept.
    if (opened[0] && serverMaster && base64Unpadded(ed25519FromSeed(*opened[0]).publicKey) == *serverMaster) {
        id.master = opened[0];
        id.selfSigning = opened[1];
        id.userSigning = opened[2];
        id.trustedMaster = serverMaster;
    }
    id.secretStorageKey = *key;
    if (opened[3])
        id.backupKey = opened[3];
    saveIdentity();
    if (id.selfSigning)
        crossSignDevice(m_account.deviceId);
    return valueFrame();
}

std::vector<uint8_t> E2eeAccount::backupKey()
{
    const auto& id = *m_identity;
    // The account's recovery key when this device holds it; the backup's own key when
    // only that was restored.
    std::optional<std::string> key;
    // The order decides which key is shown when both are held. With neither, the reply is a valid
    // frame holding no text.
    if (id.secretStorageKey)
        key = groupedKey(encodeRecoveryKey(*id.secretStorageKey));
    else if (id.backupKey)
        key = groupedKey(encodeRecoveryKey(*id.backupKey));
    Writer w;
    w.optStr(key);
    return valueFrame(w.data());
}

std::vector<uint8_t> E2eeAccount::flushBackupKeys()
{
    if (!m_identity->backupKey)
        return errorFrame("no_key_backup: this device holds no key of the key backup");
    // This core keeps no room keys of its own yet, so none is ever waiting for the backup.
    Writer w;
    w.i32(0);
    return valueFrame(w.data());
}

std::vector<uint8_t> E2eeAccount::devicesOf(const std::string& userId)
{
    const auto query = queryKeys(userId);
    const auto devices = query.value("device_keys", json::object()).value(userId, json::object());
    // A trusted master key is known only for the own account; for other users crossSigned gets
    // none and checks just the chain in the answer.
    const std::optional<std::string> trust =
        userId == m_account.userId ? m_identity->trustedMaster : std::optional<std::string>();
    std::vector<uint8_t> body;
    Writer w;
    int32_t count = 0;
    // Items go into a writer of their own because the count precedes them in the reply and is
    // known only after the skipping: of three devices with one unsigned, the count is 2.
    Writer items;
    for (const auto& [deviceId, keys] : devices.items()) {
        const auto ed = keys.value("keys", json::object()).value("ed25519:" + deviceId, std::string());
        // A device whose keys it did not sign itself is not shown at all.
        if (ed.empty() || !signedBy(keys, userId, "ed25519:" + deviceId, ed))
            continue;
        const auto name = keys.value("unsigned", json::object()).value("device_display_name", json());
        items.str(deviceId);
        items.optStr(name.is_string() ? std::optional(name.get<std::string>()) : std::nullopt);
        // Entries have the form user id, bar, device id, such as "@a:b|DEV"; code that adds to the
        // set must use the same form.
        items.boolean(m_verifiedDevices.count(userId + "|" + deviceId) > 0);
        // The last condition makes an own device count as cross-signed only when a trusted master
        // key is held, since crossSigned accepts any consistent chain without one.
        items.boolean(crossSigned(query, userId, deviceId, trust) && (userId != m_account.userId || trust));
        ++count;
    }
    w.i32(count);
    w.raw(items.data().data(), items.data().size());
    return valueFrame(w.data());
}

bool E2eeAccount::ownDeviceVerified()
{
    // Without a trusted master key the answer is no, and no request is made.
    if (!m_identity->trustedMaster)
        return false;
    return crossSigned(queryKeys(m_account.userId), m_account.userId, m_account.deviceId, m_identity->trustedMaster);
}

void E2eeAccount::crossSignDevice(const std::string& deviceId)
{
    const auto& id = *m_identity;
    if (!id.selfSigning)
        return;
    const auto query = queryKeys(m_account.userId);
    auto device = query.value("device_keys", json::object()).value(m_account.userId, json::object()).value(deviceId, json());
    if (device.is_null())
        throw E2eeError("unknown_device: " + deviceId + " has no keys on the homeserver");
    const auto selfPub = base64Unpadded(ed25519FromSeed(*id.selfSigning).publicKey);
    json signedDevice = device;
    // Removed so that the upload carries just the new signature; the signed text leaves both
    // fields out anyway.
    signedDevice.erase("signatures");
    signedDevice.erase("unsigned");
    signJson(signedDevice, m_account.userId, "ed25519:" + selfPub, *id.selfSigning);
    const auto answer =
        http().post("/_matrix/client/v3/keys/signatures/upload", {{m_account.userId, {{deviceId, signedDevice}}}});
    // The homeserver can accept the request and still refuse single signatures, which it lists
    // under failures, so a call that did not throw is not yet a success.
    if (!answer.value("failures", json::object()).empty())
        throw std::runtime_error("the homeserver refused the signature of device " + deviceId);
}

} // namespace varnel
