/*
 * Checks that the chat service, its repository and the notifier port refuse to be built while a
 * required port is unset, and that a service reset hands the instance to its holder. Ports are
 * plain callables, so a set port can be a function that throws when called: building succeeds as
 * long as the constructor just tests that it is there.
 */
#include "app/bindings/ChatNotifierBindings.h"
#include "corelink/NativeCoreApi.h"
#include "core/errors/Errors.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatService.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pellum::test {

namespace {

using chat::ChatRepository;
using chat::ChatService;

//! Ports that are set but never reached: construction only checks that they are there.
ChatRepository& noRepository()
{
    throw StateError("not reached");
}

corelink::NativeCoreApi& noCore()
{
    throw StateError("not reached");
}

ChatService& noService()
{
    throw StateError("not reached");
}

ChatService::Dependencies serviceWith(bool repository, bool core)
{
    // A port that is not assigned stays an empty callable, which is what the constructor looks
    // for.
    ChatService::Dependencies d;
    if (repository)
        d.repository = noRepository;
    if (core)
        d.core = noCore;
    return d;
}

} // namespace

TEST(ChatRequiredPorts, AnUnsetRequiredPortFailsAtConstructionNamingIt)
{
    struct Case
    {
        const char* what;
        std::function<void()> construct;
        std::string message;
    };
    // The whole message is compared. With both ports missing, they must appear together in one
    // message, repository before core, so a check that stopped at the first gap would fail.
    const std::vector<Case> cases = {
        {"chat service without its repository", [] { ChatService s(serviceWith(false, true)); },
         "ChatService: required ports unset: repository"},
        {"chat service without the core", [] { ChatService s(serviceWith(true, false)); },
         "ChatService: required ports unset: core"},
        {"chat service without either", [] { ChatService s(serviceWith(false, false)); },
         "ChatService: required ports unset: repository, core"},
        {"notifier port without the service",
         [] { app::ChatServiceNotifierChat port({{}, noRepository}); },
         "ChatServiceNotifierChat: required ports unset: service"},
        {"notifier port without the repository", [] { app::ChatServiceNotifierChat port({noService, {}}); },
         "ChatServiceNotifierChat: required ports unset: repository"},
        {"chat repository without its local store", [] { ChatRepository r({}); },
         "ChatRepository: required ports unset: local"},
    };
    for (const Case& c : cases) {
        try {
            // Building the object must throw ArgumentError. Success is reported by the line below,
            // and another exception type is not caught by this handler.
            c.construct();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // With every required port given, construction succeeds.
    EXPECT_NO_THROW(ChatService s(serviceWith(true, true)));
    EXPECT_NO_THROW(app::ChatServiceNotifierChat port({noService, noRepository}));
}

//! The reset a sign-out's wipe ends with hands the instance to its holder's retirement.
TEST(ChatRequiredPorts, AResetRetiresTheServiceThroughItsHolder)
{
    const ChatService* retired = nullptr;
    ChatService::Dependencies d = serviceWith(true, true);
    // Set before the dependencies are moved into the service. It records the pointer, so the
    // comparison shows that the service passes itself.
    d.retire = [&retired](const ChatService* self) { retired = self; };
    ChatService service(std::move(d));
    service.reset();
    EXPECT_EQ(retired, &service);
    // Without a holder the reset keeps the instance.
    ChatService alone(serviceWith(true, true));
    EXPECT_NO_THROW(alone.reset());
}

} // namespace pellum::test
