#include "tests/corelink/ModuleControl.h"

#include "corelink/codec/WireReader.h"
#include "native/varnel_core/VarnelCoreTestControl.h"
#include "tests/corelink/StandInControl.h"

namespace pellum::test {

namespace {

// decltype only reads the prototype from the control header, so the function is called with its
// declared type but needs no linking. A name that the library lacks throws in symbol().
#define VC_CALL(name, ...) reinterpret_cast<decltype(&::name)>(StandInControl::get().symbol(#name))(__VA_ARGS__)

// The bytes are copied before the core's buffer is freed. A negative length means no buffer: the
// result is empty and nothing is freed. Length 0 is also empty but still freed.
std::vector<uint8_t> takeBuffer(vc_buf buf)
{
    if (buf.len < 0)
        return {};
    std::vector<uint8_t> bytes(buf.ptr, buf.ptr + buf.len);
    VC_CALL(vc_free_result, buf);
    return bytes;
}

// The pointer borrows from the optional and is valid only while that lives. An absent text becomes
// null, which stays distinct from "".
const char* cText(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

} // namespace

void ModuleControl::setAccount(const std::string& userId, bool secretStorage, bool keyBackup, bool resetSupported,
                               const std::optional<std::string>& recoveryKey)
{
    VC_CALL(vc_test_crypto_set_account, userId.c_str(), secretStorage, keyBackup, resetSupported, cText(recoveryKey));
}

void ModuleControl::setLocalKey(const std::optional<std::string>& key)
{
    VC_CALL(vc_test_crypto_set_local_key, cText(key));
}

void ModuleControl::setVerified(bool verified)
{
    VC_CALL(vc_test_crypto_set_verified, verified);
}

void ModuleControl::setPendingKeys(int32_t count)
{
    VC_CALL(vc_test_crypto_set_pending_keys, count);
}

void ModuleControl::addDevice(const std::string& userId, const std::string& deviceId,
                              const std::optional<std::string>& name, bool verified, bool crossSigned)
{
    VC_CALL(vc_test_crypto_add_device, userId.c_str(), deviceId.c_str(), cText(name), verified, crossSigned);
}

ModuleControl::CryptoStatus ModuleControl::cryptoStatus()
{
    // The fields have no names in the buffer, so the reads must keep exactly the order in which
    // the core wrote them.
    const auto bytes = takeBuffer(VC_CALL(vc_test_crypto_status));
    corelink::WireReader r(bytes);
    CryptoStatus s{};
    s.secretStorage = r.readBool();
    s.keyBackup = r.readBool();
    s.localKey = r.readOptionalString();
    s.verified = r.readBool();
    s.pendingKeys = r.readI32();
    s.retries = r.readI32();
    s.keysUploaded = r.readBool();
    s.sessions = r.readStringList();
    return s;
}

std::string ModuleControl::verificationRequest(const std::string& userId, const std::string& deviceId)
{
    const auto bytes = takeBuffer(VC_CALL(vc_test_verification_request, userId.c_str(), deviceId.c_str()));
    return {bytes.begin(), bytes.end()};
}

bool ModuleControl::peer(const std::string& flowId, Peer action, const std::string& reason)
{
    return VC_CALL(vc_test_verification_peer, flowId.c_str(), static_cast<int32_t>(action), reason.c_str()) == 1;
}

bool ModuleControl::endVerificationStream(const std::optional<std::string>& error)
{
    return VC_CALL(vc_test_verification_end_stream, cText(error)) == 1;
}

std::string ModuleControl::coreExec(const std::string& sql)
{
    // Here 0 means success, unlike the verification calls above, where 1 does. The error text is
    // fetched only after a failure.
    if (VC_CALL(vc_test_core_exec, sql.c_str()) == 0)
        return {};
    const auto bytes = takeBuffer(VC_CALL(vc_test_last_exec_error));
    return {bytes.begin(), bytes.end()};
}

int64_t ModuleControl::phonebookPuller()
{
    return VC_CALL(vc_test_phonebook_puller);
}

std::vector<std::string> ModuleControl::syncedContacts(const std::string& organisationUid)
{
    const auto bytes = takeBuffer(VC_CALL(vc_test_synced_contacts, organisationUid.c_str()));
    corelink::WireReader r(bytes);
    return r.readStringList();
}

} // namespace pellum::test
