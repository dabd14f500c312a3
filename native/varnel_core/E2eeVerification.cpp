// Interactive verification of another device with the SAS method (m.sas.v1) over
// unencrypted to-device messages: request, ready, start, accept, key, mac, done, cancel.
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/E2eeAccount.h"
#include "native/varnel_core/E2eeAccount_p.h"
#include "native/varnel_core/MatrixHttp.h"
#include "native/varnel_core/Sas.h"

#include <algorithm>

namespace varnel {

using nlohmann::json;
using namespace crypto;
using namespace e2ee;
using Stage = E2eeAccount::Flow::Stage;

namespace {

// The names this side sends in its offers and insists on in the peer's replies. Both devices must
// settle on the same algorithms, or their emojis and MACs would differ, so a message that lacks
// one of these ends the flow with m.unknown_method.
constexpr const char* kMethod = "m.sas.v1";
constexpr const char* kAgreement = "curve25519-hkdf-sha256";
constexpr const char* kHash = "sha256";
constexpr const char* kMac = "hkdf-hmac-sha256.v2";
constexpr const char* kVerificationPrefix = "m.key.verification.";

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// True when the array in the given field contains the value. A missing field counts as an empty
// list and a field that is not an array offers nothing, so both give false.
bool offers(const json& content, const char* field, const char* value)
{
    const auto list = content.value(field, json::array());
    return list.is_array() && std::find(list.begin(), list.end(), value) != list.end();
}

//! The text the program reads in a cancellation: the code, then what it means.
std::string reasonOf(const std::string& code, const std::string& theirs)
{
    static const std::pair<const char*, const char*> kTexts[] = {
        {"m.user", "The user cancelled the verification."},
        {"m.timeout", "The verification timed out."},
        {"m.mismatched_sas", "The emojis did not match."},
        {"m.key_mismatch", "The keys did not match."},
        {"m.mismatched_commitment", "The other device's key did not match its commitment."},
        {"m.unexpected_message", "The other device sent a message out of turn."},
        {"m.unknown_method", "The other device offers no verification method this device knows."},
        {"m.accepted", "The request was accepted by a different device."},
    };
    // A known code gets its fixed text and the peer's wording is ignored: "m.user" with the reason
    // "bye" still reads "m.user: The user cancelled the verification." Only an unlisted code shows
    // the peer's reason, so "x.busy" with "Busy" reads "x.busy: Busy".
    for (const auto& [c, text] : kTexts)
        if (code == c)
            return code + ": " + text;
    return code + ": " + (theirs.empty() ? std::string("The verification was cancelled.") : theirs);
}

// Sixteen characters that carry five random bits each, 80 bits in all. The alphabet has 32
// characters and 256 is a multiple of 32, so the remainder favours none of them; a byte of 42
// gives 42 % 32 = 10, which is 'a'.
std::string randomTransactionId()
{
    std::string out;
    for (unsigned char c : randomBytes(16))
        out += "0123456789abcdefghijklmnopqrstuv"[c % 32];
    return out;
}

} // namespace

// Opens a flow as the requesting side and returns its id, which later calls pass to flowCall. The
// device must appear in the user's queried keys, otherwise no flow is stored and nothing is sent.
std::vector<uint8_t> E2eeAccount::startVerification(const std::string& userId, const std::string& deviceId)
{
    const auto query = queryKeys(userId);
    if (query.value("device_keys", json::object()).value(userId, json::object()).value(deviceId, json()).is_null())
        return errorFrame("unknown_device: " + userId + " has no device " + deviceId);
    auto flow = std::make_unique<Flow>();
    flow->id = randomTransactionId();
    flow->userId = userId;
    flow->deviceId = deviceId;
    flow->weRequested = true;
    // The Flow lives on the heap, so this reference stays valid when the pointer to it moves into
    // the map on the next line.
    auto& f = *flow;
    m_flows[f.id] = std::move(flow);
    sendToDevice(f, "request", {{"from_device", m_account.deviceId}, {"methods", {kMethod}}, {"timestamp", nowMs()}});
    touch(f);
    return stringFrame(f.id);
}

// Runs the user's side of a flow: accept, cancel, confirm, or read the emojis. A flow that belongs
// to another user gets the same answer as one that does not exist.
std::vector<uint8_t> E2eeAccount::flowCall(int32_t id, const std::string& userId, const std::string& flowId)
{
    auto it = m_flows.find(flowId);
    if (it == m_flows.end() || it->second->userId != userId)
        return errorFrame("unknown_flow: no verification flow " + flowId + " with " + userId);
    auto& flow = *it->second;
    switch (id) {
    case kAccept:
        // Only the side that received the request can accept it, and only once, because accepting
        // leaves the Requested stage.
        if (flow.weRequested || flow.stage != Stage::Requested)
            return errorFrame("flow_state: flow " + flowId + " is not waiting to be accepted");
        flow.stage = Stage::Ready;
        sendToDevice(flow, "ready", {{"from_device", m_account.deviceId}, {"methods", {kMethod}}});
        touch(flow);
        return valueFrame();
    case kCancel:
        if (flow.over())
            return errorFrame("flow_state: flow " + flowId + " has ended");
        // Cancelling while the emojis are shown is the answer "they do not match".
        cancelFlow(flow, flow.stage == Stage::KeysExchanged && !flow.confirmedHere ? "m.mismatched_sas" : "m.user",
                   true);
        return valueFrame();
    case kConfirm:
        if (flow.stage != Stage::KeysExchanged || flow.confirmedHere)
            return errorFrame("flow_state: flow " + flowId + " has no emojis to confirm");
        flow.confirmedHere = true;
        m_emit(kConfirmed, {flow.userId, flow.id});
        // Our MAC goes out only after the user has confirmed. The peer's MAC may already have
        // arrived and been kept by onMac, so it is checked now; if it has not, checkMac returns at
        // once and onMac calls it again later.
        sendMac(flow);
        checkMac(flow);
        return valueFrame();
    default:
        // Any other id reads the emojis. They are filled in by computeSas, so before the
        // KeysExchanged stage there is nothing to show yet.
        if (flow.stage == Stage::Cancelled)
            return errorFrame("flow_state: flow " + flowId + " was cancelled");
        return stringListFrame(flow.emojis);
    }
}

// Takes the content by value, because it adds the flow's id to its own copy before sending to the
// flow's one device.
void E2eeAccount::sendToDevice(const Flow& flow, const std::string& type, json content)
{
    content["transaction_id"] = flow.id;
    // This id names the HTTP request, not the flow: the homeserver treats a repeated PUT with the
    // same id as a retry and does not deliver it twice. Each send therefore needs a new one, made
    // of a counter and a random part, such as "vt7_" and sixteen characters.
    const std::string txn = "vt" + std::to_string(++m_txnCounter) + "_" + randomTransactionId();
    http().put("/_matrix/client/v3/sendToDevice/" + MatrixHttp::segment(kVerificationPrefix + type) + "/" + MatrixHttp::segment(txn),
               {{"messages", {{flow.userId, {{flow.deviceId, content}}}}}});
}

// Restarts the flow's timeout. Earlier timers are not removed; they find that the generation has
// moved on and do nothing. After two calls the generation is 2, so the timer that captured 1
// returns and only the one that captured 2 can cancel.
void E2eeAccount::touch(Flow& flow)
{
    const auto generation = ++flow.generation;
    // The timer keeps the id rather than a reference and looks the flow up again when it fires, so
    // it does not depend on the flow still being in the map.
    const auto id = flow.id;
    post(m_options.flowTimeout, [this, id, generation] {
        auto it = m_flows.find(id);
        if (it == m_flows.end() || it->second->generation != generation || it->second->over())
            return;
        // No caller waits for the timer, so a failure to tell the peer is dropped here. By the
        // time the send is tried, cancelFlow has already marked the flow cancelled and emitted the
        // event.
        try {
            cancelFlow(*it->second, "m.timeout", true);
        } catch (const std::exception&) {
        }
    });
}

void E2eeAccount::cancelFlow(Flow& flow, const std::string& code, bool tellPeer)
{
    // A flow that has ended keeps its first outcome, so a late cancel emits no second event and
    // sends nothing.
    if (flow.over())
        return;
    // The stage changes before the event and the send, so the flow is over on this side even if
    // the send throws.
    flow.stage = Stage::Cancelled;
    m_emit(kCancelled, {flow.userId, flow.id, reasonOf(code, {})});
    if (tellPeer)
        sendToDevice(flow, "cancel", {{"code", code}, {"reason", reasonOf(code, {})}});
}

// Routes an incoming event to the handler for its kind. Events with another type prefix, from
// another user or for an unknown flow are ignored without a reply; only a message inside a live
// flow can cancel it.
void E2eeAccount::onToDevice(const json& event)
{
    const auto type = event.value("type", std::string());
    if (type.rfind(kVerificationPrefix, 0) != 0)
        return;
    const auto sender = event.value("sender", std::string());
    const auto content = event.value("content", json::object());
    // Only this account's own devices verify each other here.
    if (sender != m_account.userId || !content.is_object())
        return;
    // What remains after the prefix: "m.key.verification.start" gives "start". A request is
    // handled before the lookup because its flow does not exist yet.
    const auto kind = type.substr(std::string(kVerificationPrefix).size());
    if (kind == "request") {
        onRequest(sender, content);
        return;
    }
    auto it = m_flows.find(content.value("transaction_id", std::string()));
    if (it == m_flows.end() || it->second->userId != sender)
        return;
    auto& flow = *it->second;
    // The peer's cancel is recorded without calling cancelFlow, so no cancel is sent back in
    // answer to it.
    if (kind == "cancel") {
        if (!flow.over()) {
            flow.stage = Stage::Cancelled;
            m_emit(kCancelled, {flow.userId, flow.id, reasonOf(content.value("code", std::string("m.user")),
                                                                content.value("reason", std::string()))});
        }
        return;
    }
    if (flow.over())
        return;
    // A message for a live flow renews its timeout before the handler runs. If the handler then
    // ends the flow, the new timer finds it over and does nothing.
    touch(flow);
    if (kind == "ready")
        onReady(flow, content);
    else if (kind == "start")
        onStart(flow, content);
    else if (kind == "accept")
        onAccept(flow, content);
    else if (kind == "key")
        onKey(flow, content);
    else if (kind == "mac")
        onMac(flow, content);
    else if (kind == "done")
        onDone(flow);
}

void E2eeAccount::onRequest(const std::string& sender, const json& content)
{
    const auto id = content.value("transaction_id", std::string());
    const auto from = content.value("from_device", std::string());
    // Besides incomplete requests, this drops the ones this device sent itself and any that reuse
    // a known id, so a repeated request cannot replace a flow that is already under way.
    if (id.empty() || from.empty() || from == m_account.deviceId || m_flows.count(id))
        return;
    // A request older than ten minutes (or from far in the future) is stale.
    const auto age = nowMs() - content.value("timestamp", int64_t(0));
    // Ages are in milliseconds and negative for a timestamp ahead of this clock. Four minutes
    // ahead gives -240000 and passes; six minutes ahead gives -360000 and is dropped. A missing
    // timestamp counts as 0, which makes the request far too old.
    if (age > 10 * 60 * 1000 || age < -5 * 60 * 1000)
        return;
    auto flow = std::make_unique<Flow>();
    flow->id = id;
    flow->userId = sender;
    flow->deviceId = from;
    auto& f = *flow;
    m_flows[id] = std::move(flow);
    // The flow is stored first even when it is refused, because cancelFlow needs its id, user and
    // device to tell the peer why. The user hears of a request only if it can be carried out.
    if (!offers(content, "methods", kMethod)) {
        cancelFlow(f, "m.unknown_method", true);
        return;
    }
    touch(f);
    m_emit(kRequestReceived, {sender, id});
}

// The requester's side sends the start message as soon as the chosen device is ready. A ready from
// any device other than the one asked is out of turn.
void E2eeAccount::onReady(Flow& flow, const json& content)
{
    if (!flow.weRequested || flow.stage != Stage::Requested || content.value("from_device", std::string()) != flow.deviceId) {
        cancelFlow(flow, "m.unexpected_message", true);
        return;
    }
    if (!offers(content, "methods", kMethod)) {
        cancelFlow(flow, "m.unknown_method", true);
        return;
    }
    // The transaction id is put in here, although sendToDevice sets it too, because the canonical
    // text is taken before sending. The peer hashes the content it receives, so the text kept here
    // must cover the same fields or the commitment check in onKey would fail.
    json start = {{"from_device", m_account.deviceId},
                  {"method", kMethod},
                  {"key_agreement_protocols", {kAgreement}},
                  {"hashes", {kHash}},
                  {"message_authentication_codes", {kMac}},
                  {"short_authentication_string", {"decimal", "emoji"}},
                  {"transaction_id", flow.id}};
    flow.startCanonical = canonicalJson(start);
    flow.weStarted = true;
    flow.stage = Stage::Started;
    sendToDevice(flow, "start", start);
}

// The accepting side answers start with a commitment: a hash over its new public key and the start
// message. The key itself is held back until the peer has sent its own, so neither side can pick a
// key after seeing the other's.
void E2eeAccount::onStart(Flow& flow, const json& content)
{
    if (flow.weRequested || flow.stage != Stage::Ready) {
        cancelFlow(flow, "m.unexpected_message", true);
        return;
    }
    if (content.value("method", std::string()) != kMethod || !offers(content, "key_agreement_protocols", kAgreement)
        || !offers(content, "hashes", kHash) || !offers(content, "message_authentication_codes", kMac)
        || !offers(content, "short_authentication_string", "emoji")) {
        cancelFlow(flow, "m.unknown_method", true);
        return;
    }
    // The canonical form of exactly what was received, unknown fields included, since the starter
    // computes its commitment over everything it sent.
    flow.startCanonical = canonicalJson(content);
    flow.ephemeral = x25519Generate();
    flow.stage = Stage::Accepted;
    sendToDevice(flow, "accept",
                 {{"method", kMethod},
                  {"key_agreement_protocol", kAgreement},
                  {"hash", kHash},
                  {"message_authentication_code", kMac},
                  {"short_authentication_string", {"decimal", "emoji"}},
                  {"commitment", sasCommitment(base64Unpadded(flow.ephemeral.publicKey), flow.startCanonical)}});
}

// The starter keeps the commitment for later and reveals its own public key first. The peer can no
// longer change its key without failing the comparison in onKey.
void E2eeAccount::onAccept(Flow& flow, const json& content)
{
    if (!flow.weStarted || flow.stage != Stage::Started) {
        cancelFlow(flow, "m.unexpected_message", true);
        return;
    }
    if (content.value("key_agreement_protocol", std::string()) != kAgreement || content.value("hash", std::string()) != kHash
        || content.value("message_authentication_code", std::string()) != kMac
        || !offers(content, "short_authentication_string", "emoji")) {
        cancelFlow(flow, "m.unknown_method", true);
        return;
    }
    flow.commitment = content.value("commitment", std::string());
    flow.ephemeral = x25519Generate();
    flow.stage = Stage::Accepted;
    sendToDevice(flow, "key", {{"key", base64Unpadded(flow.ephemeral.publicKey)}});
}

void E2eeAccount::onKey(Flow& flow, const json& content)
{
    const auto key = content.value("key", std::string());
    const auto raw = fromBase64(key);
    // Each side takes one key per flow, after start and accept have been exchanged, and an X25519
    // public key is 32 bytes. Text that does not decode, another length or a second key ends the
    // flow.
    if (flow.stage != Stage::Accepted || !flow.theirKey.empty() || !raw || raw->size() != 32) {
        cancelFlow(flow, "m.unexpected_message", true);
        return;
    }
    // Kept as the text that was received, because the commitment and the SAS info are both
    // computed over that text and not over the decoded bytes.
    flow.theirKey = key;
    if (flow.weStarted) {
        // Only the starter holds a commitment, and it is checked before any emojis are derived.
        // The accepting side has the peer's key now and can reveal its own.
        if (sasCommitment(key, flow.startCanonical) != flow.commitment) {
            cancelFlow(flow, "m.mismatched_commitment", true);
            return;
        }
    } else {
        sendToDevice(flow, "key", {{"key", base64Unpadded(flow.ephemeral.publicKey)}});
    }
    computeSas(flow);
}

void E2eeAccount::computeSas(Flow& flow)
{
    // onKey has already decoded this text to 32 bytes, so the optional holds a value here.
    flow.shared = x25519Agree(flow.ephemeral.privateKey, *fromBase64(flow.theirKey));
    const SasParty own{m_account.userId, m_account.deviceId, base64Unpadded(flow.ephemeral.publicKey)};
    const SasParty other{flow.userId, flow.deviceId, flow.theirKey};
    // Both devices must feed the same info into the derivation, so the starter always comes first.
    // With A as starter, A passes (own, other) and B passes (other, own), and both get A before B.
    const auto info = flow.weStarted ? sasInfo(own, other, flow.id) : sasInfo(other, own, flow.id);
    flow.emojis = sasEmojis(flow.shared, info);
    flow.stage = Stage::KeysExchanged;
    m_emit(kReadyForEmojis, {flow.userId, flow.id});
}

// Sends a MAC for this device's Ed25519 key, one for the master key if it is trusted here, and one
// over the list of their ids, so the peer notices if an entry is added or removed.
void E2eeAccount::sendMac(Flow& flow)
{
    // A std::map keeps the ids sorted, which gives the joined list the order that checkMac
    // rebuilds on the other side, for example "ed25519:AAA,ed25519:BBB".
    std::map<std::string, std::string> keys = {
        {"ed25519:" + m_account.deviceId, base64Unpadded(m_identity->ed25519.publicKey)}};
    if (m_identity->trustedMaster)
        keys["ed25519:" + *m_identity->trustedMaster] = *m_identity->trustedMaster;
    json macs = json::object();
    std::string ids;
    for (const auto& [keyId, value] : keys) {
        macs[keyId] = sasMac(flow.shared, m_account.userId, m_account.deviceId, flow.userId, flow.deviceId, flow.id, keyId,
                             value);
        ids += (ids.empty() ? "" : ",") + keyId;
    }
    const auto keysMac =
        sasMac(flow.shared, m_account.userId, m_account.deviceId, flow.userId, flow.deviceId, flow.id, "KEY_IDS", ids);
    sendToDevice(flow, "mac", {{"mac", macs}, {"keys", keysMac}});
}

void E2eeAccount::onMac(Flow& flow, const json& content)
{
    // The peer may confirm before the user here does, so its MAC is accepted from the moment the
    // keys are exchanged and kept until checkMac can use it. A second one is out of turn.
    if (flow.stage != Stage::KeysExchanged || flow.theirMac || !content.contains("mac") || !content["mac"].is_object()) {
        cancelFlow(flow, "m.unexpected_message", true);
        return;
    }
    flow.theirMac = content;
    checkMac(flow);
}

void E2eeAccount::checkMac(Flow& flow)
{
    // Called from both flowCall and onMac, in whichever order the two events come. It goes on only
    // when the user has confirmed and the peer's MAC is present, and macChecked keeps a passed
    // check from running twice.
    if (!flow.confirmedHere || !flow.theirMac || flow.macChecked || flow.over())
        return;
    const auto& content = *flow.theirMac;
    const auto macs = content["mac"];
    auto expected = [&](const std::string& keyId, const std::string& input) {
        // The peer computed these MACs as sender, so its user and device come first here, the
        // reverse of the order in sendMac.
        return sasMac(flow.shared, flow.userId, flow.deviceId, m_account.userId, m_account.deviceId, flow.id, keyId, input);
    };
    std::vector<std::string> ids;
    for (const auto& [keyId, value] : macs.items())
        ids.push_back(keyId);
    // The id list is joined in sorted order, as sendMac does it, since a different order would
    // give a different MAC.
    std::sort(ids.begin(), ids.end());
    std::string idList;
    for (const auto& keyId : ids)
        idList += (idList.empty() ? "" : ",") + keyId;
    if (content.value("keys", std::string()) != expected("KEY_IDS", idList)) {
        cancelFlow(flow, "m.key_mismatch", true);
        return;
    }
    // The MACs prove which keys the peer holds; the values to compare with come from a fresh key
    // query, so a key that differs from the peer's own fails the check.
    const auto query = queryKeys(flow.userId);
    const auto device =
        query.value("device_keys", json::object()).value(flow.userId, json::object()).value(flow.deviceId, json::object());
    const auto deviceKeyId = "ed25519:" + flow.deviceId;
    const auto deviceKey = device.value("keys", json::object()).value(deviceKeyId, std::string());
    const auto master = publicKeyOf(query.value("master_keys", json::object()).value(flow.userId, json()));
    bool deviceChecked = false;
    bool masterChecked = false;
    for (const auto& [keyId, mac] : macs.items()) {
        std::string value;
        if (keyId == deviceKeyId)
            value = deviceKey;
        else if (master && keyId == "ed25519:" + *master)
            value = *master;
        else
            continue; // keys this device does not know are not checked
        // A known id must match in full. If the query has no key under the device's id, the value
        // is empty and that counts as a mismatch too, not as an entry to skip.
        if (value.empty() || !mac.is_string() || mac.get<std::string>() != expected(keyId, value)) {
            cancelFlow(flow, "m.key_mismatch", true);
            return;
        }
        (keyId == deviceKeyId ? deviceChecked : masterChecked) = true;
    }
    // The master key alone is not enough: the device's own key must have been among the MACs, and
    // that key must have signed the device record. An empty set of MACs ends here as well.
    if (!deviceChecked || !signedBy(device, flow.userId, deviceKeyId, deviceKey)) {
        cancelFlow(flow, "m.key_mismatch", true);
        return;
    }
    flow.macChecked = true;
    m_verifiedDevices.insert(flow.userId + "|" + flow.deviceId);
    // An existing trusted master key is never replaced. It is adopted only for this account's own
    // user, and only if its MAC was checked above.
    if (flow.userId == m_account.userId && masterChecked && !m_identity->trustedMaster)
        m_identity->trustedMaster = master;
    saveIdentity();
    // Holding the self-signing key, this device vouches for the other one for every device
    // of the account; it does so before saying done, so the other side sees the signature.
    if (flow.userId == m_account.userId && m_identity->selfSigning)
        crossSignDevice(flow.deviceId);
    flow.doneSent = true;
    sendToDevice(flow, "done", json::object());
    // The peer's done may have come first, in which case the flow finishes here; otherwise onDone
    // finishes it.
    finishIfDone(flow);
}

void E2eeAccount::onDone(Flow& flow)
{
    // The peer can finish its checks before the user here has confirmed, so its done is valid at
    // any point of this stage and is only noted until our own has been sent.
    if (flow.stage != Stage::KeysExchanged) {
        cancelFlow(flow, "m.unexpected_message", true);
        return;
    }
    flow.doneReceived = true;
    finishIfDone(flow);
}

void E2eeAccount::finishIfDone(Flow& flow)
{
    if (!flow.doneSent || !flow.doneReceived || flow.over())
        return;
    flow.stage = Stage::Done;
    m_emit(kDone, {flow.userId, flow.id});
}

} // namespace varnel
