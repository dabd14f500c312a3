#include "native/varnel_core/MatrixSyncBackend.h"

#include "native/varnel_core/JsonSpans.h"
#include "native/varnel_core/MatrixHttp.h"
#include "native/varnel_core/MatrixRows.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace varnel {

using nlohmann::json;

namespace {

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<std::string> storedPowerLevels(sqlite3* app, const std::string& roomId)
{
    return selectText(app, "SELECT content FROM chat_room_power_levels WHERE id = ?1", roomId);
}

MatrixSyncBackend::MatrixSyncBackend(Connections db, Options options) : m_db(db), m_options(options) {}

void MatrixSyncBackend::wake()
{
    std::lock_guard lock(m_mutex);
    m_woken = true;
    if (m_http)
        m_http->cancel();
}

MatrixSyncBackend::Outcome MatrixSyncBackend::failed(const std::exception& error, int& failures, SyncSink& sink)
{
    if (sink.stopping())
        return Outcome::Fail;
    const auto* matrix = dynamic_cast<const MatrixError*>(&error);
    if (matrix && matrix->isAuthentication()) {
        // The program signs in again before its next start.
        sink.fail(VC_ERROR_KIND_OTHER, std::string("unknown_token: ") + error.what());
        return Outcome::Fail;
    }
    if (!matrix || !matrix->isTransient() || ++failures > m_options.maxFailures) {
        sink.fail(VC_ERROR_KIND_OTHER, std::string("sync_failed: ") + error.what());
        return Outcome::Fail;
    }
    auto wait = m_options.firstBackoff * (1 << std::min(failures - 1, 16));
    if (wait > m_options.maxBackoff)
        wait = m_options.maxBackoff;
    if (matrix->retryAfterMs())
        wait = std::chrono::milliseconds(*matrix->retryAfterMs());
    return sink.sleepFor(wait) ? Outcome::Retry : Outcome::Fail;
}

std::optional<std::string> MatrixSyncBackend::checkAccount(const SyncParams& params, MatrixHttp& http, SyncSink& sink,
                                                           bool& stored)
{
    int failures = 0;
    for (;;) {
        try {
            const auto whoami = http.get("/_matrix/client/v3/account/whoami");
            const auto user = whoami.value("user_id", std::string());
            if (user != params.userId) {
                sink.fail(VC_ERROR_KIND_OTHER,
                          "unknown_token: the access token belongs to " + (user.empty() ? "nobody" : user));
                return std::nullopt;
            }
            break;
        } catch (const std::exception& e) {
            if (failed(e, failures, sink) != Outcome::Retry)
                return std::nullopt;
        }
    }
    const auto account = params.userId + "\n" + params.deviceId;
    std::optional<std::string> known;
    try {
        known = readSyncState(m_db.matrix, kSyncAccountKey);
    } catch (const std::exception& e) {
        sink.fail(VC_ERROR_KIND_OTHER, std::string("sync_failed: ") + e.what());
        return std::nullopt;
    }
    if (known && *known != account) {
        const auto newline = known->find('\n');
        const auto user = known->substr(0, newline);
        if (user != params.userId)
            sink.fail(VC_ERROR_KIND_CRYPTO_STORE_OTHER_USER,
                      "crypto_store_other_user: the key store belongs to " + user);
        else
            sink.fail(VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE,
                      "crypto_store_other_device: the key store belongs to device "
                          + (newline == std::string::npos ? std::string() : known->substr(newline + 1)));
        return std::nullopt;
    }
    stored = known.has_value();
    return account;
}

void MatrixSyncBackend::run(const SyncParams& params, SyncSink& sink)
{
    std::unique_ptr<MatrixHttp> http;
    try {
        http = std::make_unique<MatrixHttp>(params.homeserverUrl, params.accessToken);
    } catch (const std::exception& e) {
        sink.fail(VC_ERROR_KIND_OTHER, std::string("sync_failed: ") + e.what());
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_woken)
            return;
        m_http = http.get();
    }
    struct Forget
    {
        MatrixSyncBackend* self;
        ~Forget()
        {
            std::lock_guard lock(self->m_mutex);
            self->m_http = nullptr;
        }
    } forget{this};

    bool accountStored = false;
    const auto account = checkAccount(params, *http, sink, accountStored);
    if (!account)
        return;
    std::optional<std::string> since;
    try {
        since = readSyncState(m_db.matrix, kSinceTokenKey);
    } catch (const std::exception& e) {
        sink.fail(VC_ERROR_KIND_OTHER, std::string("sync_failed: ") + e.what());
        return;
    }
    sink.initialized();

    MatrixRows rows(params.userId, [db = m_db.app](const std::string& roomId) { return storedPowerLevels(db, roomId); });
    const json filter = {{"room",
                          {{"state", {{"lazy_load_members", true}}},
                           {"timeline", {{"limit", m_options.timelineLimit}, {"lazy_load_members", true}}}}}};
    const auto filterText = filter.dump();
    int failures = 0;
    while (!sink.stopping()) {
        MatrixHttp::Query query{{"filter", filterText},
                                {"timeout", std::to_string(since ? m_options.pollTimeout.count() : 0)}};
        if (since)
            query.emplace_back("since", *since);
        // The answer stays text: its rooms are decoded one at a time while they are written.
        std::string body;
        try {
            body = http->getText("/_matrix/client/v3/sync", query, m_options.pollTimeout + std::chrono::seconds(15));
        } catch (const std::exception& e) {
            if (failed(e, failures, sink) == Outcome::Retry)
                continue;
            return;
        }
        failures = 0;
        json response = json::object();
        for (const auto& m : objectMembers(body))
            if (m.key != "rooms")
                response[m.key] = json::parse(m.value.begin(), m.value.end());
        if (!response.contains("next_batch") || !response["next_batch"].is_string()) {
            sink.fail(VC_ERROR_KIND_OTHER, "sync_failed: the homeserver's sync answer has no next_batch");
            return;
        }
        auto change = rows.syncResponse(body, response, !since.has_value(), nowMs());
        if (!accountStored) {
            change.syncState.emplace(change.syncState.begin(), kSyncAccountKey, *account);
            accountStored = true;
        }
        if (!sink.change(change))
            return;
        if (m_options.onToDevice && response.contains("to_device") && response["to_device"].is_object())
            m_options.onToDevice(response["to_device"].value("events", json::array()));
        since = response["next_batch"].get<std::string>();
    }
}

} // namespace varnel
