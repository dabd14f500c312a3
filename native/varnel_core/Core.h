#pragma once

#include "native/varnel_core/CallLog.h"
#include "native/varnel_core/ContactSync.h"
#include "native/varnel_core/CryptoState.h"
#include "native/varnel_core/E2eeAccount.h"
#include "native/varnel_core/Executor.h"
#include "native/varnel_core/MatrixSyncBackend.h"
#include "native/varnel_core/RowWriter.h"
#include "native/varnel_core/ScriptedSyncBackend.h"
#include "native/varnel_core/SyncSession.h"
#include "native/varnel_core/WriteTurnQueue.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varnel {

class Reader;

//! The stand-in core: its call thread, its connections, its write turn and its sync.
class Core
{
public:
    static Core& get();

    void dispatchAsync(int32_t id, int64_t port, std::vector<uint8_t> request);
    std::vector<uint8_t> dispatchSync(int32_t id, const std::vector<uint8_t>& request);
    //! The program's runtime goes down: stop every thread and forget the post function.
    void shutdownRuntime();

    //! The sync source of later sessions; the scripted one by default.
    void setSyncBackendFactory(std::function<std::unique_ptr<SyncBackend>()> factory);
    void setRowWriter(std::unique_ptr<RowWriter> writer);

    // Test control.
    void reset();
    std::atomic<uint32_t> contentHash;
    void setDelay(int32_t id, int ms);
    void scriptReply(int32_t id, std::vector<uint8_t> frame);
    SyncScript& script() { return m_script; }
    CallLog& log() { return m_log; }
    WriteTurnQueue& turns() { return m_turns; }
    CryptoState& crypto() { return m_crypto; }
    ContactSync& contacts() { return m_contacts; }
    void coreWrite(int holdMs);
    //! Writes rows as sync would, under the core's own turn; the error text, or "" on success.
    std::string coreExec(const std::string& appSql);
    //! Runs \a body on app.sqlite and matrix.sqlite under the core's own turn and answers its
    //! answer; throws std::runtime_error when there is no database or turn, or with \a body's
    //! failure.
    bool inCoreTurn(const std::function<bool(sqlite3* app, sqlite3* matrix)>& body);
    std::vector<uint8_t> status();
    //! The scripted back-end even when startSync names a homeserver.
    void useScriptedSync(bool on) { m_scriptedSync = on; }
    void setSyncOptions(MatrixSyncBackend::Options options);
    SqlRowWriter& sqlRows() { return *m_sqlRows; }
    void setE2eeOptions(E2eeAccount::Options options)
    {
        std::lock_guard lock(m_mutex);
        m_e2eeOptions = options;
    }

    struct Call
    {
        int32_t id;
        const char* name;
        bool sync;
        //! Argument kinds in wire order: s string, o optional string, b bool, l i64,
        //! g list of segments, m optional media, y byte list, p push labels, k a secret
        //! string (never logged).
        const char* args;
    };

private:
    Core();

    static const Call* find(int32_t id);
    static std::vector<std::string> decodeArgs(const Call& call, const std::vector<uint8_t>& request);
    std::optional<std::vector<uint8_t>> takeScriptedReply(int32_t id);
    std::chrono::milliseconds delayOf(int32_t id);
    void logCall(const Call& call, const std::vector<uint8_t>& request);

    std::vector<uint8_t> runSync(const Call& call, Reader& r);
    void runAsync(const Call& call, int64_t port, const std::vector<uint8_t>& request);
    std::vector<uint8_t> start(const std::string& appPath, const std::string& matrixPath);
    void stopLocked();
    void startSync(int64_t replyPort, Reader& r);
    std::string sendMessage(Reader& r);
    std::string newTxnId();
    //! The crypto, contact and notify calls; nullopt for other ids.
    std::optional<std::vector<uint8_t>> runModuleCall(const Call& call, Reader& r);

    // The client-server side of the calls that reach the homeserver (CoreMatrixCalls.cpp).
    struct MatrixContext;
    //! True when the call went to the homeserver (its reply follows from the network thread).
    bool runMatrixCall(const Call& call, int64_t port, const std::vector<uint8_t>& request);
    void matrixSend(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request);
    void matrixReaction(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request);
    void matrixRedact(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request);
    void matrixReadMarker(const std::shared_ptr<MatrixContext>& ctx, int64_t port, std::vector<uint8_t> request);
    void matrixBackPage(const std::shared_ptr<MatrixContext>& ctx, const std::string& roomId);
    //! Writes the core's own rows (outside a sync response) under its turn and announces
    //! them on the running sync stream; the error text, or "" on success.
    std::string writeOwn(const SyncChange& change);
    //! m_mutex for the network thread; not owned once a stop has begun.
    std::unique_lock<std::mutex> networkLock();
    std::optional<std::string> networkRead(const char* sql, const std::string& arg);
    void stopNetwork();

    // This device's encryption account while sync runs against a homeserver (CoreE2ee.cpp).
    //! True when the call went to the account (its reply follows from the account's thread).
    bool runE2eeCall(const Call& call, int64_t port, const std::vector<uint8_t>& request);
    //! Under m_mutex: the account of \a params, made (or kept) for this sync.
    void startE2ee(const SyncParams& params);
    void stopE2ee();
    //! Under m_mutex: where the sync hands its to-device events.
    std::function<void(const nlohmann::json&)> toDeviceSink();
    //! m_mutex for the account's thread; throws once a stop has begun.
    std::unique_lock<std::mutex> e2eeLock();

    std::mutex m_mutex;
    bool m_started = false;
    int m_initCount = 0;
    std::optional<std::string> m_appPath;
    std::optional<std::string> m_matrixPath;
    Connections m_db;
    std::optional<std::string> m_backendUrl;
    std::optional<std::string> m_anonKey;
    std::optional<std::string> m_accessToken;
    std::optional<std::string> m_activeRoom;
    std::string m_ownUserId;
    std::unique_ptr<SyncSession> m_sync;
    std::function<std::unique_ptr<SyncBackend>()> m_backendFactory;
    std::unique_ptr<RowWriter> m_rows;
    SqlRowWriter* m_sqlRows = nullptr;
    std::atomic<bool> m_scriptedSync{false};
    MatrixSyncBackend::Options m_syncOptions;
    std::shared_ptr<MatrixContext> m_matrix;
    std::atomic<bool> m_cancelNetwork{false};
    uint64_t m_txnCounter = 0;
    std::shared_ptr<E2eeAccount> m_e2ee;
    E2eeAccount::Options m_e2eeOptions;
    std::atomic<bool> m_cancelE2ee{false};
    uint64_t m_eventCounter = 0;

    std::mutex m_controlMutex;
    std::map<int32_t, int> m_delays;
    std::map<int32_t, std::deque<std::vector<uint8_t>>> m_replies;
    std::vector<std::thread> m_writers;
    std::atomic<bool> m_cancelWriters{false};

    Executor m_executor;
    //! Requests to the homeserver outside sync, in order: sends, receipts, back-paging.
    Executor m_network;
    WriteTurnQueue m_turns;
    CallLog m_log;
    SyncScript m_script;
    CryptoState m_crypto;
    ContactSync m_contacts;
};

} // namespace varnel
