// The encryption calls while sync runs against a homeserver: they go to this device's
// encryption account, whose state lives in matrix.sqlite's crypto store, sealed.
#include "native/varnel_core/Core.h"

#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/E2eeAccount.h"
#include "native/varnel_core/RowWriter.h"
#include "native/varnel_core/SecretStorage.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace varnel {

using nlohmann::json;

namespace {

//! The store's own key: 32 random bytes in a file beside matrix.sqlite that only this
//! user may read, made on first use. A copy of the database alone opens nothing.
crypto::Bytes storeKey(const std::string& matrixPath)
{
    const auto path = matrixPath + ".key";
    {
        std::ifstream in(path, std::ios::binary);
        crypto::Bytes key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing file reads as zero bytes, so first use and a file of any other length both go
        // on to make a new key.
        if (key.size() == 32)
            return key;
    }
    const auto key = crypto::randomBytes(32);
    // The mode counts only when the file is created. O_TRUNC makes the 32 new bytes the whole
    // content, which the size test above relies on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw std::runtime_error("cannot make the crypto store's key file");
    // A short write counts as a failure, and the descriptor is closed before either way out.
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write the crypto store's key file");
    return key;
}

//! Values sealed with the store's key (AES-256-CTR and HMAC-SHA-256 under the entry's
//! name), kept in the crypto store's kv table.
class SealedStore : public E2eeStore
{
public:
    using Read = std::function<std::optional<std::string>(const std::string&)>;
    using Write = std::function<void(const std::string&, const std::string&)>;

    SealedStore(crypto::Bytes key, Read read, Write write)
        : m_key(std::move(key)), m_read(std::move(read)), m_write(std::move(write))
    {
    }

    // An absent entry gives an empty result, while one that is present but cannot be opened
    // throws, so a caller can tell a new store from a broken one.
    std::optional<std::string> load(const std::string& key) override
    {
        const auto stored = m_read(key);
        if (!stored)
            return std::nullopt;
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so
        // it meets the same throw as JSON of another type.
        const auto sealed = json::parse(*stored, nullptr, false);
        if (!sealed.is_object())
            throw std::runtime_error("the crypto store's entry " + key + " is damaged");
        auto plain = crypto::decryptSecret(m_key, key,
                                           {sealed.value("iv", std::string()), sealed.value("ciphertext", std::string()),
                                            sealed.value("mac", std::string())});
        if (!plain)
            throw std::runtime_error("the crypto store's entry " + key + " does not open with the store's key");
        return plain;
    }

    void save(const std::string& key, const std::string& value) override
    {
        const auto sealed = crypto::encryptSecret(m_key, key, value);
        m_write(key, json{{"iv", sealed.iv}, {"ciphertext", sealed.ciphertext}, {"mac", sealed.mac}}.dump());
    }

private:
    crypto::Bytes m_key;
    Read m_read;
    Write m_write;
};

} // namespace

// Polls m_mutex instead of blocking on it and throws when a stop begins, so a returned lock is
// always owned and callers need not test it.
std::unique_lock<std::mutex> Core::e2eeLock()
{
    // A stop holds the lock while it waits for the account's thread: give way to it.
    std::unique_lock lock(m_mutex, std::defer_lock);
    while (!lock.try_lock()) {
        if (m_cancelE2ee)
            throw std::runtime_error("the core is stopping");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!m_started)
        throw std::runtime_error("the core has been shut down");
    return lock;
}

// A repeated start with the same user, device, homeserver and token keeps the running account. A
// change in any of the four, such as a new access token, stops it and builds another.
void Core::startE2ee(const SyncParams& params)
{
    if (m_e2ee) {
        const auto& known = m_e2ee->account();
        if (known.userId == params.userId && known.deviceId == params.deviceId
            && known.homeserverUrl == params.homeserverUrl && known.accessToken == params.accessToken)
            return;
        stopE2ee();
    }
    auto read = [this](const std::string& key) {
        auto lock = e2eeLock();
        return readSyncState(m_db.matrix, key.c_str());
    };
    // Takes the write turn first and m_mutex second, the same order as writeOwn; reversing it in
    // one place could make two writers wait for each other. The lock ends with the try block, so
    // the turn is given back after the mutex on both paths.
    auto write = [this](const std::string& key, const std::string& value) {
        auto ticket = m_turns.acquireBlocking(WriteTurnQueue::Owner::Core, m_cancelE2ee);
        if (!ticket)
            throw std::runtime_error("the core is stopping");
        try {
            auto lock = e2eeLock();
            writeSyncState(m_db.matrix, key.c_str(), value);
        } catch (...) {
            m_turns.release(*ticket);
            throw;
        }
        m_turns.release(*ticket);
    };
    // If the key file cannot be made this throws while m_e2ee is empty, and runE2eeCall then
    // answers false.
    auto store = std::make_shared<SealedStore>(storeKey(*m_matrixPath), read, write);
    auto emit = [this](int32_t tag, std::vector<std::string> fields) { m_crypto.emitEvent(tag, fields); };
    m_e2ee = std::make_shared<E2eeAccount>(params, std::move(store), emit, m_e2eeOptions);
}

void Core::stopE2ee()
{
    if (!m_e2ee)
        return;
    // The flag must be up before the wake and the stop, so that the account's pending reads and
    // writes throw instead of waiting for this thread. It is cleared last, ready for the next
    // account.
    m_cancelE2ee = true;
    m_turns.wake();
    m_e2ee->stop();
    m_e2ee.reset();
    m_cancelE2ee = false;
}

bool Core::runE2eeCall(const Call& call, int64_t port, const std::vector<uint8_t>& request)
{
    if (!E2eeAccount::handles(call.id))
        return false;
    std::shared_ptr<E2eeAccount> account;
    {
        // Copies the pointer under the lock and calls outside it: the copy keeps the account alive
        // through a stop, and the account's store callbacks take m_mutex themselves.
        std::lock_guard lock(m_mutex);
        account = m_e2ee;
    }
    if (!account)
        return false;
    account->call(call.id, port, request);
    return true;
}

// The sink holds the account weakly, so events that come after a stop are dropped. It stays tied
// to the account of this moment; a restarted account needs a new sink.
std::function<void(const json&)> Core::toDeviceSink()
{
    std::weak_ptr<E2eeAccount> account = m_e2ee;
    return [account](const json& events) {
        if (auto a = account.lock())
            a->toDevice(events);
    };
}

} // namespace varnel
