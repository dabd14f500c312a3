#pragma once

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreException.h"
#include "corelink/chat/SyncUpdate.h"
#include "corelink/runtime/NativeStream.h"
#include "services/database/AppDatabase.h"
#include "services/database/MatrixDatabase.h"
#include "tests/corelink/StandInControl.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! One percent-encoded path segment.
std::string pathSegment(const std::string& raw);

//! The homeserver stand-in, in memory, on a port of its own for one test.
class HomeserverProcess
{
public:
    HomeserverProcess();
    ~HomeserverProcess();

    struct Login
    {
        std::string userId;
        std::string accessToken;
        std::string deviceId;
    };

    //! A user with a password, signed in on \a deviceId.
    Login user(const std::string& name, const std::string& displayName, const std::string& deviceId);
    //! A room from a fixture (see the stand-in's /_test/rooms); its "room_id" and "events".
    nlohmann::json seedRoom(const nlohmann::json& fixture);
    //! The next \a count requests of \a method to \a path answer \a status and \a body.
    void script(const std::string& method, const std::string& path, int status, const nlohmann::json& body,
                int count = 1, int delayMs = 0);
    nlohmann::json requests();
    //! A client-server request as another user; the decoded answer (throws on non-2xx).
    nlohmann::json call(const std::string& method, const std::string& path, const Login& as,
                        const nlohmann::json& body = nlohmann::json::object());
    //! Sends a text message as \a as; its event id.
    std::string say(const Login& as, const std::string& roomId, const std::string& text);

    const std::string& url() const { return m_url; }

private:
    nlohmann::json request(const std::string& method, const std::string& path, const std::string& token,
                           const nlohmann::json& body);

    QProcess m_process;
    std::string m_url;
    int m_txn = 0;
};

//! Both database files made by the program, the stand-in core started on them and set to
//! sync with a homeserver stand-in, with alice signed in as the user of this device.
class CoreSyncTest : public ::testing::Test
{
protected:
    struct Seen
    {
        std::vector<corelink::chat::SyncUpdate> items;
        std::optional<std::string> error;
        //! The kind of a core error, as the program reads it.
        corelink::NativeCoreErrorCode errorCode = corelink::NativeCoreErrorCode::Unknown;
        bool done = false;
        bool initialized() const;
        bool hasEvent(const std::string& roomId, const std::string& eventId) const;
        bool hasIncoming(const std::string& roomId, const std::string& eventId) const;
    };

    void SetUp() override;
    void TearDown() override;

    //! Starts sync as alice and listens; the updates land in `seen`.
    void startSync();
    void stopSync();
    //! Waits until the stream has said initialized and a first response is written.
    void waitUntilSynced();
    std::int64_t count(const std::string& sql, std::vector<database::Value> args = {});
    database::Rows rows(const std::string& sql, std::vector<database::Value> args = {});
    //! Waits until `count(sql, args)` is \a expected; false when it never is.
    bool countBecomes(std::int64_t expected, const std::string& sql, std::vector<database::Value> args = {});

    StandInControl& control = StandInControl::get();
    std::unique_ptr<HomeserverProcess> hs;
    HomeserverProcess::Login alice;
    HomeserverProcess::Login bob;
    QTemporaryDir dir;
    std::unique_ptr<database::AppDatabase> app;
    std::unique_ptr<database::MatrixDatabase> matrix;
    std::unique_ptr<corelink::NativeCore> core;
    std::optional<corelink::NativeStream<corelink::chat::SyncUpdate>> stream;
    std::optional<corelink::NativeStream<corelink::chat::SyncUpdate>::Subscription> subscription;
    Seen seen;
};

} // namespace pellum::test
