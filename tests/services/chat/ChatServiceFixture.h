#pragma once

#include "core/async/Clock.h"
#include "core/network/FakeConnectivitySource.h"
#include "core/network/NetworkUtils.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/service/ChatService.h"
#include "tests/native/varnel_core/HomeserverFixture.h"
#include "tests/services/chat/ChatStoreFixture.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! The homeserver's password sign-in and its check of an access token, as the stand-in logs them.
inline constexpr const char* kLogin = "/_matrix/client/v3/login";
inline constexpr const char* kAccountWhoami = "/_matrix/client/v3/account/whoami";

//! The chat store on the stand-in core, a homeserver stand-in of its own, the fake clock,
//! fake connectivity, and the local store, repository and service built over them.
class ChatServiceTest : public ChatStoreTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    //! A fresh local store and repository over the same files (as after a restart).
    void buildRepository();
    //! \a adjust changes the service's neighbours before it is built.
    void buildService(const std::function<void(chat::ChatService::Dependencies&)>& adjust = {});
    //! Waits for the settings writes that the local store started without waiting.
    void settleWrites();
    //! A homeserver user \a name whose token and id the local store holds, as after sign-in.
    HomeserverProcess::Login signInAs(const std::string& name, const std::string& displayName);

    //! A backend sign-in token the homeserver stand-in accepts, for subject \a subject.
    static QString backendToken(const std::string& subject);

    //! Runs the event loop and the fake clock until \a future completes; the fake time
    //! each retry or reconnect timer took, in order.
    template<typename T>
    std::vector<long long> drive(const Future<T>& future)
    {
        return driveUntil([&] { return future.isReady(); });
    }
    std::vector<long long> driveUntil(const std::function<bool()>& done);

    //! Scripts a reply of the homeserver stand-in (the fields of /_test/script).
    void script(const nlohmann::json& reply);
    //! The logged homeserver requests to \a path.
    std::vector<nlohmann::json> requestsTo(const std::string& path);
    std::vector<StandInControl::LoggedCall> coreCalls(const std::string& name) const;

    std::unique_ptr<HomeserverProcess> hs;
    std::unique_ptr<async::FakeClock> clock;
    std::shared_ptr<network::FakeConnectivitySource> connectivity;
    std::unique_ptr<network::NetworkUtils> network;
    std::optional<QString> backendSession;
    //! The profile's full name the repository reads (none unless a test sets one).
    std::optional<QString> profileName;
    std::map<std::string, std::function<void()>> workspaceCallbacks;
    std::vector<std::pair<std::string, analytics::AnalyticsProperties>> tracked;
    int logouts = 0;
    std::unique_ptr<chat::LocalChatRepository> local;
    std::unique_ptr<chat::ChatRepository> repository;
    std::unique_ptr<chat::ChatService> service;
    //! Runs on the dependencies of every service the suite builds, before a build's own \a adjust.
    std::function<void(chat::ChatService::Dependencies&)> moreDependencies;
};

} // namespace pellum::test
