/*
 * Builds the chat screens' long-lived objects in dependency order, registers them with the QML
 * engine and hands their ownership to the process-wide keeper. The returned struct carries plain
 * pointers to them, which stay usable because of that keeper, plus one shared handle to the
 * counters.
 */
#include "app/bindings/ChatScreenHosts.h"

#include "app/bindings/ChatSetupBindings.h"
#include "app/bindings/NewChatBindings.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/configuration/AppLifecycle.h"
#include "features/chat/configuration/ChatSetupHost.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/chat/new_chat/ContactPickerModal.h"
#include "app/bindings/UsageCounters.h"
#include "features/chat/presentation/ChatUsage.h"

#include <QtQml/QJSEngine>

#include <memory>

namespace pellum::app {

ChatScreenHosts makeChatScreenHosts(QJSEngine& engine, Router& router, ChatWiring& chats, files::FileDialogs& dialogs,
                                    std::function<analytics::ChatUsageService&()> usage)
{
    // The application's lifecycle, which the encryption screens and the chat set-up watch;
    // their ports keep it.
    const auto appLifecycle = std::make_shared<chat::QtAppLifecycle>();
    // Comes before the set-up host, which takes its encryption step from this one.
    auto encryption = std::make_shared<chat::ChatEncryptionHost>(chatEncryptionPorts(chats, appLifecycle, dialogs));
    auto setup = std::make_shared<chat::ChatSetupHost>(chatSetupDependencies(chats, appLifecycle, encryption->setupStep()));
    auto counters = std::make_shared<UsageCounters>(std::move(usage));
    // The picker's ports are made from a reference to the counters, so the counters have to exist
    // first and stay for as long as the picker does.
    auto picker = std::make_shared<chat::ContactPickerModal>(contactPickerPorts(router, chats, *counters));
    // The plain pointers are read before the shared ones are moved away below; afterwards the
    // local variables for the picker, the set-up and the encryption host are empty.
    const ChatScreenHosts hosts{encryption.get(), setup.get(), picker.get(), counters.get(), counters};
    ui::QmlProgramObjects::provide(engine, hosts.encryption);
    ui::QmlProgramObjects::provide(engine, hosts.setup);
    ui::QmlProgramObjects::provide(engine, hosts.contactPicker);
    ui::QmlProgramObjects::provide<chat::ChatUsage>(engine, hosts.usage);
    lifecycle::keepUntilExit(counters);
    lifecycle::keepUntilExit(std::move(picker));
    lifecycle::keepUntilExit(std::move(setup));
    lifecycle::keepUntilExit(std::move(encryption));
    return hosts;
}

} // namespace pellum::app
