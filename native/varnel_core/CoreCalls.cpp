// The call table of the stand-in core and the handlers of each call.
#include "native/varnel_core/Core.h"

#include "native/varnel_core/CoreMatrixContext.h"

#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/PhoneNumbers.h"
#include "native/varnel_core/Runtime.h"

#include <random>

namespace varnel {

namespace {

// Ids follow the alphabetical order of the call names. Calls this build does not provide
// answer a panic, like ids the interface does not know.
const Core::Call kCalls[] = {
    {1, "acceptVerification", false, "ss"},
    {2, "cancelVerification", false, "ss"},
    {4, "confirmVerification", false, "ss"},
    {6, "createVerificationStream", false, "s"},
    {7, "dbWriteQueueAcquire", false, ""},
    {8, "dbWriteQueueRelease", true, "l"},
    // The encrypted-file object holds the attachment's key.
    {9, "decryptFile", false, "ssk"},
    {10, "encryptAttachmentBytes", false, "y"},
    {11, "ensureKeysUploaded", false, ""},
    {12, "ensureSessionForUser", false, "s"},
    {13, "flushBackupKeys", false, ""},
    {14, "getBackupDecryptionKey", false, ""},
    {16, "getDevicesForUser", false, "s"},
    {17, "getVerificationEmojis", false, "ss"},
    {18, "hasSecretStorage", false, ""},
    {19, "init", true, "ss"},
    {20, "initSupabase", true, "ss"},
    {21, "isOwnDeviceVerified", false, ""},
    {22, "normalisePhoneE164", true, "ss"},
    {24, "redactEvent", false, "ss"},
    {25, "refreshSupabaseToken", true, "o"},
    {26, "registerPhonebookPuller", false, "l"},
    {28, "renderNotification", false, "sp"},
    {29, "restoreSecretStorage", false, "k"},
    {30, "retryDecryption", false, ""},
    {31, "sendMessage", false, "ssgsoooomo"},
    {32, "sendReaction", false, "sss"},
    {34, "setActiveRoom", false, "o"},
    {35, "setReadMarker", false, "ssb"},
    {36, "setupSecretStorage", false, "b"},
    {37, "shutdown", false, ""},
    {39, "startSync", false, "sssks"},
    {40, "startVerification", false, "ss"},
    {41, "stopSync", false, ""},
    {42, "syncContacts", false, "ss"},
    {43, "version", true, ""},
};

std::string optText(const std::optional<std::string>& s)
{
    return s ? *s : "null";
}

std::string decodeOne(char kind, Reader& r)
{
    switch (kind) {
    case 's':
        return r.str();
    case 'o':
        return optText(r.optStr());
    case 'b':
        return r.boolean() ? "true" : "false";
    case 'l':
        return std::to_string(r.i64());
    case 'k':
        r.str();
        return "<redacted>";
    case 'y':
        return "<" + std::to_string(r.bytes().size()) + " bytes>";
    case 'p': {
        std::string out = "{";
        for (int i = 0; i < 7; ++i)
            out += (i ? ", " : "") + r.str();
        return out + "}";
    }
    case 'g': {
        const auto count = r.i32();
        if (count < 0)
            throw WireError("negative count");
        std::string out = "[";
        for (int32_t i = 0; i < count; ++i) {
            auto text = r.str();
            auto mention = r.optStr();
            auto link = r.optStr();
            out += (i ? ", " : "") + std::string("{text: ") + text + ", mentionUserId: " + optText(mention)
                   + ", linkHref: " + optText(link) + "}";
        }
        return out + "]";
    }
    case 'm': {
        if (!r.boolean())
            return "null";
        auto url = r.str();
        auto info = r.optStr();
        auto file = r.optStr();
        return "{url: " + url + ", infoJson: " + optText(info) + ", fileJson: " + optText(file) + "}";
    }
    default:
        throw WireError("bad argument kind");
    }
}

std::string randomSuffix()
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = 0; i < 12; ++i)
        out += kDigits[rng() % (sizeof kDigits - 1)];
    return out;
}

} // namespace

const Core::Call* Core::find(int32_t id)
{
    for (const auto& call : kCalls)
        if (call.id == id)
            return &call;
    return nullptr;
}

std::vector<std::string> Core::decodeArgs(const Call& call, const std::vector<uint8_t>& request)
{
    Reader r(request);
    std::vector<std::string> args;
    for (const char* k = call.args; *k; ++k)
        args.push_back(decodeOne(*k, r));
    if (r.remaining() != 0)
        throw WireError(std::to_string(r.remaining()) + " bytes after the last argument");
    return args;
}

std::vector<uint8_t> Core::runSync(const Call& call, Reader& r)
{
    switch (call.id) {
    case 8: {
        const auto ticket = r.i64();
        if (!m_turns.release(ticket))
            return panicFrame("dbWriteQueueRelease: ticket " + std::to_string(ticket)
                              + " does not hold the write turn (unknown or already released)");
        return valueFrame();
    }
    case 19: {
        auto app = r.str();
        auto matrix = r.str();
        return start(app, matrix);
    }
    case 20: {
        std::lock_guard lock(m_mutex);
        m_backendUrl = r.str();
        m_anonKey = r.str();
        return valueFrame();
    }
    case 25: {
        std::lock_guard lock(m_mutex);
        m_accessToken = r.optStr();
        return valueFrame();
    }
    case 43: {
        Writer w;
        w.str("varnel_core stand-in 0.1.0");
        return valueFrame(w.data());
    }
    case 22: {
        auto phone = r.str();
        auto region = r.str();
        Writer w;
        w.optStr(normaliseE164(phone, region));
        return valueFrame(w.data());
    }
    default:
        return panicFrame(std::string("no handler for ") + call.name);
    }
}

void Core::runAsync(const Call& call, int64_t port, const std::vector<uint8_t>& request)
{
    if (runMatrixCall(call, port, request) || runE2eeCall(call, port, request))
        return;
    Reader r(request);
    switch (call.id) {
    case 7:
        m_turns.acquire(WriteTurnQueue::Owner::Program, [this, port](int64_t ticket) {
            Writer w;
            w.i64(ticket);
            // A caller that went away meanwhile never gives the turn back.
            if (!Runtime::post(port, valueFrame(w.data())))
                m_turns.release(ticket);
        });
        return;
    case 24:
    case 35:
        Runtime::post(port, valueFrame());
        return;
    case 31: {
        Writer w;
        w.str(sendMessage(r));
        Runtime::post(port, valueFrame(w.data()));
        return;
    }
    case 32: {
        Writer w;
        std::lock_guard lock(m_mutex);
        w.str("$reaction" + std::to_string(++m_eventCounter) + "_" + randomSuffix());
        Runtime::post(port, valueFrame(w.data()));
        return;
    }
    case 34: {
        std::lock_guard lock(m_mutex);
        m_activeRoom = r.optStr();
        Runtime::post(port, valueFrame());
        return;
    }
    case 37: {
        std::lock_guard lock(m_mutex);
        stopLocked();
        Runtime::post(port, valueFrame());
        return;
    }
    case 39:
        startSync(port, r);
        return;
    case 41: {
        std::lock_guard lock(m_mutex);
        if (m_sync) {
            m_sync->stop();
            m_sync.reset();
        }
        Runtime::post(port, valueFrame());
        return;
    }
    default:
        break;
    }
    if (auto frame = runModuleCall(call, r))
        Runtime::post(port, *frame);
    else
        Runtime::post(port, panicFrame(std::string("no handler for ") + call.name));
}

void Core::startSync(int64_t replyPort, Reader& r)
{
    SyncParams params;
    params.userId = r.str();
    params.deviceId = r.str();
    params.homeserverUrl = r.str();
    params.accessToken = r.str();
    {
        std::lock_guard lock(m_mutex);
        m_ownUserId = params.userId;
    }
    const auto sink = r.str();
    int64_t streamPort = 0;
    try {
        streamPort = std::stoll(sink);
    } catch (const std::exception&) {
        Runtime::post(replyPort, panicFrame("startSync: the stream sink is not a port number: " + sink));
        return;
    }
    Runtime::post(replyPort, valueFrame());
    std::lock_guard lock(m_mutex);
    if (m_sync) {
        // A new start replaces the running session; its stream ends.
        m_sync->stop();
        m_sync.reset();
    }
    if (!m_started) {
        Runtime::post(streamPort, errorFrame("sync_failed: the core has not been started; call init first"));
        return;
    }
    std::unique_ptr<SyncBackend> backend;
    if (!m_scriptedSync && !params.homeserverUrl.empty()) {
        m_matrix = std::make_shared<MatrixContext>(params, m_db);
        auto options = m_syncOptions;
        try {
            startE2ee(params);
            options.onToDevice = toDeviceSink();
        } catch (const std::exception& e) {
            Runtime::post(streamPort, errorFrame(std::string("sync_failed: ") + e.what()));
            return;
        }
        backend = std::make_unique<MatrixSyncBackend>(m_db, options);
    } else {
        backend = m_backendFactory();
        m_matrix.reset();
        stopE2ee();
    }
    m_sync = std::make_unique<SyncSession>(std::move(params), streamPort, std::move(backend), *m_rows, m_turns, m_db);
    m_sync->start();
}

std::string Core::sendMessage(Reader& r)
{
    r.str(); // roomId
    r.str(); // body
    decodeOne('g', r);
    r.str(); // kind
    r.optStr(); // replyToEventId
    r.optStr(); // editOriginalEventId
    auto existing = r.optStr();
    // The local echo row with this transaction id is written here once the chat tables
    // exist; the id is what the program watches.
    if (existing)
        return *existing;
    return newTxnId();
}

std::string Core::newTxnId()
{
    std::lock_guard lock(m_mutex);
    return "vc" + std::to_string(++m_txnCounter) + "_" + randomSuffix();
}

} // namespace varnel
