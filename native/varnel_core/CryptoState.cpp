/*
 * Answers the crypto calls from a simulated account, in which storage, backup and trust are flags
 * and strings rather than real cryptography. handle() reads the arguments and passes larger calls
 * to methods that take m_mutex themselves, then answers the simple ones under its own lock. The
 * mutex is not recursive: emit(), newFlowId(), emojis() and finishIfBothConfirmed() rely on the
 * caller holding it, and a locking method must not call another. A flow goes from Requested to
 * Ready to Done, or ends as Cancelled, driven by flowCall() on this side and peer() on the other.
 * Those changes are posted as events to m_streamPort while a stream is open.
 */
#include "native/varnel_core/CryptoState.h"

#include "core/verification/SasEmojiTable.h"
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/CryptoCallIds.h"
#include "native/varnel_core/Runtime.h"
#include "native/varnel_core/Sas.h"

#include <functional>
#include <random>

namespace varnel {

namespace {

using namespace cryptocalls;

// Each thread has an engine of its own, seeded on first use, so drawing from it needs no lock.
std::mt19937_64& rng()
{
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::string randomKey()
{
    // Base58: no 0, O, I or l, so a key read aloud or typed is unambiguous.
    static const char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::string out;
    // 48 characters make the twelve groups that groupedKey() shows. The - 1 leaves out the
    // terminating NUL, so the index runs from 0 to 57.
    for (int i = 0; i < 48; ++i)
        out += kAlphabet[rng()() % (sizeof kAlphabet - 1)];
    return out;
}

} // namespace

// Brings a key to the form in which it is stored and compared: "ab12 CD-3" becomes "ab12CD3". Case
// is kept, and the explicit ranges make the result independent of the locale.
std::string keyLetters(const std::string& text)
{
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            out += c;
    return out;
}

// "abcdefghij" becomes "abcd efgh ij": substr stops at the end, so a short last group is fine.
// keyLetters() takes the spaces out again.
std::string groupedKey(const std::string& plain)
{
    std::string out;
    for (std::size_t i = 0; i < plain.size(); i += 4)
        out += (i ? " " : "") + plain.substr(i, 4);
    return out;
}

// An id found in neither switch gives nullopt with nothing read from r, so the caller can tell it
// from a failed call, which answers an error frame.
std::optional<std::vector<uint8_t>> CryptoState::handle(int32_t id, Reader& r)
{
    switch (id) {
    case kAccept:
    case kCancel:
    case kConfirm:
    case kEmojis: {
        // Arguments are read into locals one by one, because C++ leaves the evaluation order of
        // function arguments open and the reader must go through the wire in order.
        auto userId = r.str();
        auto flowId = r.str();
        return flowCall(id, userId, flowId);
    }
    case kStream:
        return openStream(r.str());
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
    case kDevices:
        return devicesOf(r.str());
    default:
        break;
    }
    // The lock is taken only now: the methods called above lock m_mutex themselves and would block
    // on it if it were already held.
    std::lock_guard lock(m_mutex);
    switch (id) {
    case kHasStorage:
        return boolFrame(m_secretStorage);
    case kOwnVerified:
        return boolFrame(m_verified);
    // A missing key is a normal answer, sent as an absent string rather than an error.
    case kBackupKey: {
        Writer w;
        w.optStr(m_localKey ? std::optional(groupedKey(*m_localKey)) : std::nullopt);
        return valueFrame(w.data());
    }
    case kRetry:
        ++m_retries;
        return valueFrame();
    case kEnsureKeys:
        m_keysUploaded = true;
        return valueFrame();
    case kEnsureSession: {
        const auto userId = r.str();
        // The shortest id that passes is "@a:b": four characters, a leading '@' and a ':'
        // somewhere.
        if (userId.size() < 4 || userId[0] != '@' || userId.find(':') == std::string::npos)
            return errorFrame("invalid_user_id: not a Matrix user id: " + userId);
        // kEnsureKeys must have run before, since that call sets the flag. Only accepted calls are
        // recorded in m_sessions, and a repeated user is recorded again.
        if (!m_keysUploaded)
            return errorFrame("keys_not_uploaded: this device's keys are not on the homeserver yet");
        m_sessions.push_back(userId);
        return valueFrame();
    }
    default:
        return std::nullopt;
    }
}

// With force, existing storage or backup is replaced, provided the account allows a reset. Without
// it, either one stops the call, and storage is tested first, so an account with both reports
// secret_storage_exists. A refused call changes nothing.
std::vector<uint8_t> CryptoState::setupSecretStorage(bool force)
{
    std::lock_guard lock(m_mutex);
    if (force && !m_resetSupported)
        return errorFrame(VC_ERROR_KIND_CROSS_SIGNING_RESET_UNSUPPORTED,
                          "CROSS_SIGNING_RESET_UNSUPPORTED: this account type does not allow a cross-signing reset");
    if (!force && m_secretStorage)
        return errorFrame("secret_storage_exists: the account already has secret storage");
    if (!force && m_serverBackup)
        return errorFrame(VC_ERROR_KIND_EXISTING_BACKUP_FOUND,
                          "EXISTING_BACKUP_FOUND: the server has a key backup but no secret storage");
    // The plain form is stored, as restoreSecretStorage() compares letters only; the event and the
    // reply carry the grouped form.
    const auto key = randomKey();
    m_serverKey = key;
    m_localKey = key;
    m_secretStorage = true;
    m_serverBackup = true;
    m_verified = true;
    emit(kBootstrapped, {m_userId, groupedKey(key)});
    return stringFrame(groupedKey(key));
}

// Opens the account with a typed key, which may contain spaces or dashes because keyLetters()
// strips them before the comparison. Either secret storage or a backup is enough, but a server key
// must be set. A wrong key leaves the state as it was.
std::vector<uint8_t> CryptoState::restoreSecretStorage(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    if (!m_serverKey || (!m_secretStorage && !m_serverBackup))
        return errorFrame("no_secret_storage: the account has neither secret storage nor a key backup");
    // The key itself never goes into the message.
    if (keyLetters(key) != *m_serverKey)
        return errorFrame("invalid_recovery_key: the recovery key does not open this account's key backup");
    m_localKey = m_serverKey;
    m_verified = true;
    return valueFrame();
}

// Replies with the number of waiting keys and clears it: with 5 pending, the first call answers 5
// and the next 0. Without a local key the count stays for a later call.
std::vector<uint8_t> CryptoState::flushBackupKeys()
{
    std::lock_guard lock(m_mutex);
    if (!m_localKey)
        return errorFrame("no_key_backup: this device holds no key of the key backup");
    Writer w;
    w.i32(static_cast<int32_t>(m_pendingKeys));
    m_pendingKeys = 0;
    return valueFrame(w.data());
}

std::vector<uint8_t> CryptoState::devicesOf(const std::string& userId)
{
    std::lock_guard lock(m_mutex);
    // The count precedes the entries on the wire, so matches are gathered first. The pointers into
    // m_devices hold because the lock keeps the vector from changing. An unknown user gives a
    // count of 0, not an error.
    std::vector<const Device*> found;
    for (const auto& d : m_devices)
        if (d.userId == userId)
            found.push_back(&d);
    Writer w;
    w.i32(static_cast<int32_t>(found.size()));
    for (const auto* d : found) {
        w.str(d->deviceId);
        w.optStr(d->displayName);
        w.boolean(d->isVerified);
        w.boolean(d->isCrossSigned);
    }
    return valueFrame(w.data());
}

std::vector<uint8_t> CryptoState::openStream(const std::string& sink)
{
    int64_t port = 0;
    // stoll throws both for text that is no number and for one out of range. Parsing comes before
    // any change, so a bad sink leaves the open stream running.
    try {
        port = std::stoll(sink);
    } catch (const std::exception&) {
        return panicFrame("createVerificationStream: the stream sink is not a port number: " + sink);
    }
    std::lock_guard lock(m_mutex);
    // One stream at a time: a new one replaces the old, which ends.
    if (m_streamPort)
        Runtime::post(*m_streamPort, endFrame());
    m_streamPort = port;
    return valueFrame();
}

// Opens an outgoing flow to a device known from addDevice(). It stays Requested until peer()
// accepts it, and no event is posted; the caller learns the id from the reply.
std::vector<uint8_t> CryptoState::startVerification(const std::string& userId, const std::string& deviceId)
{
    std::lock_guard lock(m_mutex);
    bool known = false;
    for (const auto& d : m_devices)
        known = known || (d.userId == userId && d.deviceId == deviceId);
    if (!known)
        return errorFrame("unknown_device: " + userId + " has no device " + deviceId);
    const auto flowId = newFlowId();
    m_flows[flowId] = Flow{userId, deviceId, false};
    return stringFrame(flowId);
}

std::vector<uint8_t> CryptoState::flowCall(int32_t id, const std::string& userId, const std::string& flowId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_flows.find(flowId);
    // A flow that belongs to another user is reported just like one that does not exist.
    if (it == m_flows.end() || it->second.userId != userId)
        return errorFrame("unknown_flow: no verification flow " + flowId + " with " + userId);
    auto& flow = it->second;
    const bool over = flow.state == FlowState::Done || flow.state == FlowState::Cancelled;
    switch (id) {
    // Only a request from the other side can be accepted here; an outgoing flow becomes Ready
    // through peer().
    case kAccept:
        if (!flow.incoming || flow.state != FlowState::Requested)
            return errorFrame("flow_state: flow " + flowId + " is not waiting to be accepted");
        flow.state = FlowState::Ready;
        emit(kReadyForEmojis, {userId, flowId});
        return valueFrame();
    case kCancel:
        // A flow can be cancelled while Requested or Ready, even after this side has confirmed.
        if (over)
            return errorFrame("flow_state: flow " + flowId + " has ended");
        flow.state = FlowState::Cancelled;
        emit(kCancelled, {userId, flowId, "The verification was cancelled on this device."});
        return valueFrame();
    case kConfirm:
        if (flow.state != FlowState::Ready || flow.confirmedHere)
            return errorFrame("flow_state: flow " + flowId + " has no emojis to confirm");
        // The flag is set and kConfirmed posted before the check, so that kDone, if the other side
        // confirmed earlier, follows kConfirmed on the stream.
        flow.confirmedHere = true;
        emit(kConfirmed, {userId, flowId});
        finishIfBothConfirmed(flowId, flow);
        return valueFrame();
    // This is kEmojis, the one id left of the four that handle() sends here.
    default:
        if (flow.state != FlowState::Ready)
            return errorFrame("flow_state: flow " + flowId + " shows no emojis yet");
        return emojis(flow, flowId);
    }
}

// The list depends only on the flow id and the device id, so asking again shows the same seven. An
// emoji may occur twice in it.
std::vector<uint8_t> CryptoState::emojis(const Flow& flow, const std::string& flowId) const
{
    // Both sides derive the same seven from the flow; a stand-in for the shared secret.
    auto seed = std::hash<std::string>{}(flowId + "|" + flow.deviceId);
    Writer w;
    w.i32(7);
    for (int i = 0; i < 7; ++i) {
        w.str(pellum::verification::kSasEmojis[seed % pellum::verification::kSasEmojis.size()].emoji);
        // The multiplication may overflow, which is well defined for unsigned values. The shift
        // then folds high bits into the low ones, which would repeat in short cycles after a bare
        // multiply and add.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        seed ^= seed >> 29;
    }
    return valueFrame(w.data());
}

// Runs after a confirmation from either side, with the lock held, and does nothing until both
// flags are set. A flow whose device was never added still finishes; the loop then marks no
// device.
void CryptoState::finishIfBothConfirmed(const std::string& flowId, Flow& flow)
{
    if (!flow.confirmedHere || !flow.confirmedThere)
        return;
    flow.state = FlowState::Done;
    m_verified = true;
    for (auto& d : m_devices)
        if (d.userId == flow.userId && d.deviceId == flow.deviceId)
            d.isVerified = true;
    // The other device shares the backup key once it trusts this one.
    if (m_serverKey)
        m_localKey = m_serverKey;
    // Posted last, when the flow, the device and the local key are already up to date.
    emit(kDone, {flow.userId, flowId});
}

// Gives ids such as "flow1_" followed by twelve hex digits. The counter alone keeps them distinct
// until reset() restarts it; the random tail tells apart flows from before and after a reset.
std::string CryptoState::newFlowId()
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "flow" + std::to_string(++m_flowCounter) + "_";
    for (int i = 0; i < 12; ++i)
        out += kHex[rng()() % 16];
    return out;
}

void CryptoState::emitEvent(int32_t tag, const std::vector<std::string>& fields)
{
    std::lock_guard lock(m_mutex);
    emit(tag, fields);
}

// Expects the lock to be held; emitEvent() is the entry for callers without it. With no stream
// open the event is dropped, not kept for later. The number of fields is not written, so the
// receiver must know it from the tag: kConfirmed has two, kCancelled a third with the reason.
void CryptoState::emit(int32_t tag, const std::vector<std::string>& fields)
{
    if (!m_streamPort)
        return;
    Writer w;
    w.u8(0);
    w.i32(tag);
    for (const auto& f : fields)
        w.str(f);
    Runtime::post(*m_streamPort, w.data());
}

// Replaces the server side only: the local key, devices, flows and open stream stay as they are.
// The recovery key is reduced to its letters and digits, the form restoreSecretStorage() compares
// with; none clears the server key.
void CryptoState::setAccount(std::string userId, bool secretStorage, bool serverBackup, bool resetSupported,
                             std::optional<std::string> recoveryKey)
{
    std::lock_guard lock(m_mutex);
    m_userId = std::move(userId);
    m_secretStorage = secretStorage;
    m_serverBackup = serverBackup;
    m_resetSupported = resetSupported;
    m_serverKey = recoveryKey ? std::optional(keyLetters(*recoveryKey)) : std::nullopt;
}

// Stored without separators, since kBackupKey puts the grouping in when it answers.
void CryptoState::setLocalKey(std::optional<std::string> key)
{
    std::lock_guard lock(m_mutex);
    m_localKey = key ? std::optional(keyLetters(*key)) : std::nullopt;
}

void CryptoState::setVerified(bool verified)
{
    std::lock_guard lock(m_mutex);
    m_verified = verified;
}

void CryptoState::setPendingKeys(uint32_t count)
{
    std::lock_guard lock(m_mutex);
    m_pendingKeys = count;
}

// Duplicates are not filtered: a device added twice is listed twice by devicesOf().
void CryptoState::addDevice(Device device)
{
    std::lock_guard lock(m_mutex);
    m_devices.push_back(std::move(device));
}

// Unlike startVerification(), this does not require the device to be known. The flow is marked
// incoming, which is what lets kAccept take it.
std::string CryptoState::incomingRequest(const std::string& userId, const std::string& deviceId)
{
    std::lock_guard lock(m_mutex);
    const auto flowId = newFlowId();
    m_flows[flowId] = Flow{userId, deviceId, true};
    emit(kRequestReceived, {userId, flowId});
    return flowId;
}

// The counterpart of flowCall() for the other device: it accepts only flows started here and
// confirms once, while Ready. Its confirmation posts no event of its own; the stream sees kDone
// once both sides have confirmed.
bool CryptoState::peer(const std::string& flowId, PeerAction action, const std::string& reason)
{
    std::lock_guard lock(m_mutex);
    auto it = m_flows.find(flowId);
    if (it == m_flows.end())
        return false;
    auto& flow = it->second;
    switch (action) {
    case PeerAction::Accept:
        if (flow.incoming || flow.state != FlowState::Requested)
            return false;
        flow.state = FlowState::Ready;
        emit(kReadyForEmojis, {flow.userId, flowId});
        return true;
    case PeerAction::Confirm:
        if (flow.state != FlowState::Ready || flow.confirmedThere)
            return false;
        flow.confirmedThere = true;
        finishIfBothConfirmed(flowId, flow);
        return true;
    case PeerAction::Cancel:
        if (flow.state == FlowState::Done || flow.state == FlowState::Cancelled)
            return false;
        flow.state = FlowState::Cancelled;
        emit(kCancelled, {flow.userId, flowId, reason});
        return true;
    }
    // Reached only if action holds a value outside the three enumerators.
    return false;
}

// Copies everything under one lock, so the fields belong to the same moment and stay valid after
// later calls.
CryptoState::Status CryptoState::status()
{
    std::lock_guard lock(m_mutex);
    return {m_secretStorage, m_serverBackup, m_localKey, m_verified, m_pendingKeys, m_retries, m_keysUploaded,
            m_sessions};
}

bool CryptoState::endStream(const std::optional<std::string>& error)
{
    std::lock_guard lock(m_mutex);
    if (!m_streamPort)
        return false;
    // The last frame goes out before the port is forgotten; events after that are dropped until
    // kStream opens a new stream.
    Runtime::post(*m_streamPort, error ? errorFrame(*error) : endFrame());
    m_streamPort.reset();
    return true;
}

// Returns to the state of a new object, with resets supported again and flow ids counting from 1.
// An open stream is ended first, while its port is still known.
void CryptoState::reset()
{
    std::lock_guard lock(m_mutex);
    if (m_streamPort)
        Runtime::post(*m_streamPort, endFrame());
    m_streamPort.reset();
    m_userId.clear();
    m_secretStorage = m_serverBackup = false;
    m_resetSupported = true;
    m_serverKey.reset();
    m_localKey.reset();
    m_verified = false;
    m_pendingKeys = 0;
    m_retries = 0;
    m_keysUploaded = false;
    m_sessions.clear();
    m_devices.clear();
    m_flows.clear();
    m_flowCounter = 0;
}

} // namespace varnel
