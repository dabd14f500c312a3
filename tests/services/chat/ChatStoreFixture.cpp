/*
 * Sets up two database files with a running core on top, and offers writes from both sides.
 * Program writes queue for a ticket from the core and return it when their action ends; core
 * writes run on a second thread while the test's event loop keeps turning, since either side may
 * be waiting for the other. Secrets live in a map that can be told to fail.
 */
#include "tests/services/chat/ChatStoreFixture.h"

#include "corelink/NativeCoreApi.h"
#include "core/async/TaskLocal.h"
#include "native/varnel_core/VarnelCoreTestControl.h"

#include <atomic>
#include <thread>

namespace pellum::test {

namespace {

const async::TaskLocal<bool> s_holdsTurn;

} // namespace

Future<void> CoreWriteTurn::run(std::function<Future<void>()> action)
{
    // An action that already runs under a turn must not queue again: it would wait for a ticket
    // its own caller holds. Such nested runs leave turnsTaken alone.
    if (s_holdsTurn.valueOr(false)) {
        Future<void> inner = action();
        co_await inner;
        co_return;
    }
    Future<int64_t> acquired = m_core.api().dbWriteQueueAcquire();
    const auto ticket = co_await acquired;
    ++turnsTaken;
    // The exception is kept until the ticket is back, so a failing action can't block later
    // writers. The flag's scope ends with the try block, before the release.
    std::exception_ptr failure;
    try {
        auto scope = s_holdsTurn.set(true);
        Future<void> body = action();
        co_await body;
    } catch (...) {
        failure = std::current_exception();
    }
    m_core.api().dbWriteQueueRelease(ticket);
    if (failure)
        std::rethrow_exception(failure);
}

Future<std::optional<QString>> MemorySecretStore::read(QString key)
{
    auto it = values.find(key);
    co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
}

Future<void> MemorySecretStore::write(QString key, QString value)
{
    // Throws before the map is touched, so a failed write changes nothing.
    if (failWrites)
        throw BackendError("credential store locked");
    values[key] = value;
    co_return;
}

Future<void> MemorySecretStore::remove(QString key)
{
    values.erase(key);
    co_return;
}

void ChatStoreTest::SetUp()
{
    control.reset();
    ASSERT_TRUE(dir.isValid());
    app = std::make_unique<database::AppDatabase>(dir.path());
    matrix = std::make_unique<database::MatrixDatabase>(dir.path());
    // The program creates both files and their schemas before the core gets their paths.
    await(app->connection().select("SELECT 1"));
    await(matrix->connection().select("SELECT 1"));
    core = std::make_unique<corelink::NativeCore>();
    await(core->init());
    core->api().init(app->connection().filePath().toStdString(), matrix->connection().filePath().toStdString());
    turn = std::make_unique<CoreWriteTurn>(*core);
}

void ChatStoreTest::TearDown()
{
    control.reset();
    settle();
    // Closed explicitly here; the temporary directory is destroyed later, after the database
    // members.
    await(app->close());
    await(matrix->close());
}

std::string ChatStoreTest::coreWriteError(const std::string& sql) const
{
    using Exec = decltype(&vc_test_core_exec);
    using LastError = decltype(&vc_test_last_exec_error);
    // The core's write waits for the write turn, and a write the program started may hold
    // it until this thread's event loop lets that write finish: blocking here would wait
    // for ever. The core writes on a thread of its own while the loop goes on.
    const auto exec = reinterpret_cast<Exec>(control.symbol("vc_test_core_exec"));
    std::atomic<bool> done{false};
    std::int32_t rc = 0;
    std::thread writer([&] {
        rc = exec(sql.c_str());
        done = true;
    });
    spinUntil([&] { return done.load(); }, std::chrono::seconds(60));
    // After the join rc can be read without being atomic.
    writer.join();
    if (rc == 0)
        return {};
    vc_buf buf = reinterpret_cast<LastError>(control.symbol("vc_test_last_exec_error"))();
    // The text is copied before the buffer goes back to the core. An empty message becomes
    // "failed", as "" stands for success.
    std::string text(reinterpret_cast<const char*>(buf.ptr), static_cast<std::size_t>(buf.len > 0 ? buf.len : 0));
    reinterpret_cast<vc_free_result_t>(control.symbol("vc_free_result"))(buf);
    return text.empty() ? "failed" : text;
}

void ChatStoreTest::coreWrites(const std::string& sql) const
{
    const auto error = coreWriteError(sql);
    // ASSERT_EQ leaves just this helper: the calling test is marked as failed but goes on.
    ASSERT_EQ(error, "") << sql;
}

std::int64_t ChatStoreTest::count(database::Connection& c, const std::string& sql) const
{
    // Returns the first column of the first row, so the query must yield at least one row.
    return await(c.select(sql))[0].at(0).toInt();
}

} // namespace pellum::test
